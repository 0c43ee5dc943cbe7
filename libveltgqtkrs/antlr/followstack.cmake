# The generated parser pushes and pops a follow set around every rule it calls through the
# stack's function pointers; veltFollowPush and veltFollowPop do the same in place, writing its
# vector as both the runtime's pair and the in-place one do. A generator whose output no longer
# has the two lines fails here.
file(READ ${GENERATED} _code)
set(_push "#define\t    FOLLOWPUSH(x)\t\t\tFOLLOWSTACK->push(FOLLOWSTACK, ((void *)(&(x))), NULL)")
set(_pop "#define\t    FOLLOWPOP()\t\t\t\tFOLLOWSTACK->pop(FOLLOWSTACK)")
string(FIND "${_code}" "${_push}" _pushAt)
string(FIND "${_code}" "${_pop}" _popAt)
if(_pushAt EQUAL -1 OR _popAt EQUAL -1)
    message(FATAL_ERROR "${GENERATED}: no follow set push and pop to write in place; the generator's output has changed")
endif()
string(REPLACE "${_push}" "#define\t    FOLLOWPUSH(x)\t\t\tveltFollowPush(FOLLOWSTACK, (void *)(&(x)))" _code "${_code}")
string(REPLACE "${_pop}" "#define\t    FOLLOWPOP()\t\t\t\tveltFollowPop(FOLLOWSTACK)" _code "${_code}")
file(WRITE ${GENERATED} "#include \"veltfollowstack.h\"\n${_code}")
