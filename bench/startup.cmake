# benchmark of the main window start-up
