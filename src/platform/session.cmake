# target_sources(clockwren_platform PRIVATE ...) for the session-end facility
