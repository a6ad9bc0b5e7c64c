# Fails when a committed syntax file differs from what mksyntax writes now
# (after a change to the keyword or function tables: run `make editors`).
#   cmake [-DRUNNER=emulator] -DMKSYNTAX=... -DSOURCE=... -DOUT=... -P checkgenerated.cmake
set(FILES vim editors/vim/syntax/vel.vim textmate editors/vscode/syntaxes/vel.tmLanguage.json)
set(STALE "")
while(FILES)
  list(POP_FRONT FILES KIND COMMITTED)
  set(WRITTEN ${OUT}/mksyntax-${KIND})
  execute_process(COMMAND ${RUNNER} ${MKSYNTAX} ${KIND} OUTPUT_FILE ${WRITTEN} RESULT_VARIABLE RC)
  if(NOT RC EQUAL 0)
    message(FATAL_ERROR "mksyntax ${KIND} failed: ${RC}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WRITTEN} ${SOURCE}/${COMMITTED}
                  RESULT_VARIABLE DIFFERS)
  if(DIFFERS)
    execute_process(COMMAND diff -u ${SOURCE}/${COMMITTED} ${WRITTEN})
    list(APPEND STALE ${COMMITTED})
  endif()
endwhile()
if(STALE)
  message(FATAL_ERROR "not what mksyntax writes: ${STALE}; run 'make editors'")
endif()
message(STATUS "the committed syntax files are those that mksyntax writes")
