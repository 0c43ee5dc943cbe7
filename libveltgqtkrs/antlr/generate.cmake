# Runs the ANTLR 3 tool; its template warnings go to a log beside the output, its errors fail
# the build.
execute_process(COMMAND ${ANTLR3} -fo ${OUT} -lib ${LIB} ${GRAMMAR}
    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
get_filename_component(_name ${GRAMMAR} NAME_WE)
file(WRITE ${OUT}/${_name}.log "${_out}${_err}")
string(REGEX MATCHALL "error\\([0-9]+\\)[^\n]*" _errors "${_err}${_out}")
if(NOT _result EQUAL 0 OR _errors)
    message(FATAL_ERROR "antlr3 failed on ${GRAMMAR}:\n${_errors}\n${_err}")
endif()
