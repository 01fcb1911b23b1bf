# The layering check on a small made-up tree with one break of each kind (and lines that look like
# breaks but are allowed): it must fail, name each break with its file, line and rule, and no more.
#   cmake -DCHECK=<check_layering.cmake> -DWORK=<scratch dir> -P check_layering_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(src "${WORK}/src")
function(fixture rel content)
  file(WRITE "${src}/${rel}" "${content}")
endfunction()

file(WRITE "${WORK}/rooms.txt" [=[
room core  core
room svc   svc
room kit   kit
room play  game
room other other
group base core svc
group game play       # the game's rooms: what they reach is checked for library headers
allow svc   -> core
allow kit   -> base
allow game  -> base kit
temporary other -> play
internal core/inner.h -> svc
name detail:: -> core
library Db <dblib -> svc
]=])

fixture(core/inner.h "#pragma once\n")
fixture(core/api.h "#pragma once\n#include \"core/inner.h\"\n#include <vector>\n")
fixture(core/bad.cpp "#include \"kit/a.h\"\n")
fixture(svc/db.h "#pragma once\n#include <dblib.h>\n")
fixture(svc/store.h "#pragma once\n#include \"svc/db.h\"\n#include \"core/inner.h\"\n")
fixture(kit/a.h "#pragma once\n#include \"core/api.h\"\n")
fixture(kit/a.cpp "#include \"kit/a.h\"\n#include \"core/inner.h\"\n")
fixture(game/g.h "#pragma once\n#include \"kit/a.h\"\n")
fixture(game/g.cpp "#include \"game/g.h\"\n\n#include \"svc/store.h\"\n")
fixture(game/h.cpp "#include <dblib.h>\n")
fixture(game/d.cpp "// detail:: only in a comment is fine\nvoid f() { vk::detail::x(); }\n")
fixture(game/m.cpp "#include \"missing.h\"\n")
fixture(game/local.cpp "#include \"g.h\"\n")
fixture(other/o.cpp "#include \"game/g.h\"\n")
fixture(stray/x.cpp "int x;\n")

# One line a break; ";" stands apart so that the lines stay whole as a list.
set(expected [=[
src/core/bad.cpp:1: core may not include kit ("kit/a.h"); the rooms table lets core include: nothing
src/kit/a.cpp:2: "core/inner.h" is internal to core; only svc include it
src/game/g.cpp:3: game code reaches Db <dblib.h> through src/svc/db.h
src/game/h.cpp:1: play includes Db (<dblib.h>); only svc may
src/game/d.cpp:2: play uses detail::, which only core may use
src/game/m.cpp:1: includes "missing.h", which is no file of src/
src/stray/x.cpp:1: in no room]=])
string(REPLACE ";" "<sc>" expected "${expected}")
string(REGEX MATCHALL "[^\n]+" expected "${expected}")

execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${src} -DROOMS=${WORK}/rooms.txt -P ${CHECK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
string(REPLACE ";" "<sc>" all "${all}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with breaks:\n${all}")
endif()
set(missing "")
foreach(line IN LISTS expected)
  string(FIND "${all}" "${line}" at)
  if(at EQUAL -1)
    string(APPEND missing "\n  ${line}")
  endif()
endforeach()
list(LENGTH expected n)
string(FIND "${all}" "layering: ${n} break(s)" counted)
if(missing OR counted EQUAL -1)
  message(FATAL_ERROR "expected ${n} breaks, each named; missing:${missing}\n--- output ---\n${all}")
endif()

# Without the breaks the same tree passes.
foreach(rel core/bad.cpp game/h.cpp game/d.cpp game/m.cpp stray/x.cpp)
  file(REMOVE "${src}/${rel}")
endforeach()
fixture(kit/a.cpp "#include \"kit/a.h\"\n")
fixture(game/g.cpp "#include \"game/g.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${src} -DROOMS=${WORK}/rooms.txt -P ${CHECK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the check failed a clean tree:\n${out}${err}")
endif()
