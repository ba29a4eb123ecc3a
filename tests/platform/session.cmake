# tests of the session-end facility
