# target_sources(clockwren_platform PRIVATE ...) for the registry, launcher and file lookup
