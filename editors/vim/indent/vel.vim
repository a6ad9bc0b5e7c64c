" VEL: the bodies of procedures, APP sections, structures and VECTOR lists are
" indented one level; labels (name::) keep the column they are written in.
if exists('b:did_indent')
  finish
endif
let b:did_indent = 1

setlocal indentexpr=VelIndent(v:lnum)
setlocal indentkeys=!^F,o,O,0=~endp,0=~enda,0=~endif,0=~else,0=~elseif,0=~until,0=~endwh,0=~endv
setlocal autoindent
let b:undo_indent = 'setlocal indentexpr< indentkeys< autoindent<'

if exists('*VelIndent')
  finish
endif

" A word of its own: a suffix or colon after it makes it an ordinary name.
function! s:Starts(line, words) abort
  return a:line =~? '^\s*\%(' . a:words . '\)\%([[:alnum:]_:%&.$]\)\@!'
endfunction

let s:OPENERS = {'PROC': 'ENDP', 'APP': 'ENDA', 'IF': 'ENDIF', 'ELSEIF': 'ENDIF',
      \ 'ELSE': 'ENDIF', 'DO': 'UNTIL', 'WHILE': 'ENDWH', 'VECTOR': 'ENDV'}
let s:CLOSERS = 'ENDP\|ENDA\|ENDIF\|ELSEIF\|ELSE\|UNTIL\|ENDWH\|ENDV'

" The line above lnum that sets the indent: not blank, not a label.
function! s:Above(lnum) abort
  let l = prevnonblank(a:lnum - 1)
  while l > 0 && getline(l) =~ '^\s*\k\+::\s*\%(REM\>.*\)\=$'
    let l = prevnonblank(l - 1)
  endwhile
  return l
endfunction

function! VelIndent(lnum) abort
  let line = getline(a:lnum)
  if line =~ '^\s*\k\+::'
    return indent(a:lnum)
  endif
  let above = s:Above(a:lnum)
  if above == 0
    return 0
  endif
  let ind = indent(above)
  let text = getline(above)
  let word = toupper(matchstr(text, '^\s*\zs\a\+'))
  " An opening word opens a level unless its closer ends the same line
  " (IF x : y : ENDIF).
  if has_key(s:OPENERS, word) && s:Starts(text, word)
        \ && text !~? '\<' . s:OPENERS[word] . '\>\%([[:alnum:]_:%&.$]\)\@!'
    let ind += shiftwidth()
  endif
  if s:Starts(line, s:CLOSERS)
    let ind -= shiftwidth()
  endif
  return ind
endfunction
