# Run at install time: writes the desktop entry with the absolute path of the installed program,
# so the desktop starts it whatever PATH holds (~/.local/bin often is not on it).
# In: ENTRY_TEMPLATE, ENTRY_OUTPUT, CMAKE_INSTALL_PREFIX (the prefix of this install), BINDIR.
set(program "${CMAKE_INSTALL_PREFIX}/${BINDIR}/clockwren")
if(program MATCHES "\n")
    message(FATAL_ERROR "a desktop entry cannot name a program whose path holds a line break: ${program}")
endif()
# Exec quoting: a path with a reserved character goes in double quotes, with " ` $ \ escaped by a
# backslash; then every backslash is doubled once more, as in any string value, and % doubled.
set(exec "${program}")
if(exec MATCHES "[ \t\"'\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(CLOCKWREN_EXEC "${exec}")
# TryExec is a plain string: a path as it is, with only the backslash escaped.
string(REPLACE "\\" "\\\\" tryexec "${program}")
set(CLOCKWREN_TRYEXEC "${tryexec}")
configure_file("${ENTRY_TEMPLATE}" "${ENTRY_OUTPUT}" @ONLY)
