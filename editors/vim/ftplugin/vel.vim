" VEL: comments, word characters and the code page 850 encoding of sources.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

" REM comments one line (and what gq joins), /* ... */ spans lines.
setlocal commentstring=REM\ %s
setlocal comments=:REM,s1:/*,mb:*,ex:*/
setlocal formatoptions-=t formatoptions+=croql
" The examples' indent: two blanks a level, never a tab.
setlocal shiftwidth=2 softtabstop=2 expandtab
" Type suffixes belong to the name: name$ and LEFT$ are one word for * and w.
setlocal iskeyword+=$,%,&

" A buffer made VEL after it was read (:set filetype=vel) keeps the encoding it
" was read with when it holds other than ASCII, since converting it now would
" change its bytes; an ASCII buffer reads the same in every encoding, so it is
" written as code page 850 from now on.
if &l:fileencoding !=# 'cp850' && search('[^\x00-\x7f]', 'nw') == 0
  let s:modified = &l:modified
  setlocal fileencoding=cp850
  let &l:modified = s:modified
  unlet s:modified
endif

let b:undo_ftplugin = 'setlocal commentstring< comments< formatoptions< iskeyword<'
      \ . ' shiftwidth< softtabstop< expandtab<'
