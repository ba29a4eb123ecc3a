# tests of the registry, launcher and file lookup
