" :compiler zirivez: :make checks the current VEL source with zirivez-ls --check
" and fills the quickfix list with each error and warning at its file, line
" and column. g:zirivez_ls names the program when it is not on PATH; :make's
" arguments go before the file (:make -iinclude -dDEBUG).
if exists('current_compiler')
  finish
endif
let current_compiler = 'zirivez'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

execute 'CompilerSet makeprg=' . escape(get(g:, 'zirivez_ls', 'zirivez-ls'), ' \|"')
      \ . '\ --check\ $*\ %:S'
" zirivez-ls prints path:line:column: error|warning: text.
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,%f:%l:%c:\ %tarning:\ %m,%-G%.%#
