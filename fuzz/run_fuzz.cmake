# Runs one fuzz target for the suite or for make fuzz: the scratch folder is emptied first and
# takes the new inputs, the seed folder is only read.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${TARGET} ${ARGS} ${SCRATCH} ${SEEDS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TARGET} failed (${rc})")
endif()
