" VEL sources (.vel) and their include files, which are code page 850 text.
"
" The encoding has to be chosen before the file is read: 'fileencodings' is
" narrowed to cp850 for the one read and given back afterwards. A code page of
" single bytes decodes every file, so nothing falls back to another encoding,
" and writing converts back to the same bytes.
"
" Include files (.inc) are VEL when a .vel source lies beside them; elsewhere
" .inc belongs to other languages and is left to Vim's own detection.

function! s:IsVel(file) abort
  if a:file =~? '\.vel$'
    return 1
  endif
  return a:file =~? '\.inc$' && !empty(glob(fnamemodify(a:file, ':p:h') . '/*.[vV][eE][lL]', 1, 1))
endfunction

function! s:BeforeRead(file) abort
  if s:IsVel(a:file) && !exists('s:fencs')
    let s:fencs = &fileencodings
    set fileencodings=cp850
  endif
endfunction

function! s:AfterRead() abort
  if exists('s:fencs')
    let &fileencodings = s:fencs
    unlet s:fencs
  endif
endfunction

function! s:Detect(file, new) abort
  if s:IsVel(a:file)
    set filetype=vel
    if a:new
      setlocal fileencoding=cp850
    endif
  endif
endfunction

autocmd BufReadPre,FileReadPre *.[vV][eE][lL],*.[iI][nN][cC] call s:BeforeRead(expand('<afile>'))
autocmd BufReadPost,FileReadPost * call s:AfterRead()
autocmd BufRead *.[vV][eE][lL],*.[iI][nN][cC] call s:Detect(expand('<afile>'), 0)
autocmd BufNewFile *.[vV][eE][lL],*.[iI][nN][cC] call s:Detect(expand('<afile>'), 1)
