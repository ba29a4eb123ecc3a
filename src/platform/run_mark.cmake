# This run's mark, and the departure of a run that ended without its OUT stamp.
target_sources(clockwren_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/run_mark.cpp ${CMAKE_CURRENT_LIST_DIR}/run_mark.h
    ${CMAKE_CURRENT_LIST_DIR}/run_mark_keeper.cpp ${CMAKE_CURRENT_LIST_DIR}/run_mark_keeper.h)
# The record work of a start (recovered departures, the IN stamp, the load), also on a worker thread.
target_sources(clockwren_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/start_record.cpp ${CMAKE_CURRENT_LIST_DIR}/start_record.h)
