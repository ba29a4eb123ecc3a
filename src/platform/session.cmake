target_sources(clockwren_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/termination.cpp
    ${CMAKE_CURRENT_LIST_DIR}/termination.h)
