# Runs the ANTLR 3 tool; its template warnings go to a log beside the output, its errors fail
# the build. With TEMPLATES the tool runs with that folder first on its class path, so the code
# templates found there replace the tool's own.
if(TEMPLATES)
    file(STRINGS ${ANTLR3} _classpath REGEX "^CLASSPATH=")
    string(REGEX REPLACE "^CLASSPATH=" "" _classpath "${_classpath}")
    if(NOT _classpath)
        message(FATAL_ERROR "${ANTLR3} names no class path; cannot put ${TEMPLATES} before it")
    endif()
    set(_command ${JAVA} -cp "${TEMPLATES}:${_classpath}" org.antlr.Tool)
else()
    set(_command ${ANTLR3})
endif()
execute_process(COMMAND ${_command} -fo ${OUT} -lib ${LIB} ${GRAMMAR}
    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
get_filename_component(_name ${GRAMMAR} NAME_WE)
file(WRITE ${OUT}/${_name}.log "${_out}${_err}")
string(REGEX MATCHALL "error\\([0-9]+\\)[^\n]*" _errors "${_err}${_out}")
if(NOT _result EQUAL 0 OR _errors)
    message(FATAL_ERROR "antlr3 failed on ${GRAMMAR}:\n${_errors}\n${_err}")
endif()
