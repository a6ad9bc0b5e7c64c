" Vim syntax file
" Language:	VEL (sources .vel and their include files)
" Written by tools/MKSYNTAX from the translator's keyword and function tables:
" do not edit, run `make editors` after a change to the tables.

if exists('b:current_syntax')
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

syn case match
" Letters and digits of names; the type suffixes % & $ are not name characters.
syn iskeyword @,48-57,_,192-255

" Reserved words.
syn match velStatement "\c\<\%(APPENDSPRITE\|CHANGESPRITE\|CLOSESPRITE\|GDRAWOBJECT\|GUNLOADFONT\|DEFAULTWIN\|DRAWSPRITE\|IOWAITSTAT\|SCREENINFO\|SECSTODATE\|CACHETIDY\|DPOSITION\|FREEALLOC\|GPEEKLINE\|POSSPRITE\|RANDOMIZE\|STATUSWIN\|USESPRITE\|CACHEHDR\|CACHEREC\|COMPRESS\|CONTINUE\|DBUTTONS\|DIAMINIT\|GETEVENT\|GSAVEBIT\|GVISIBLE\|GXBORDER\|IOSIGNAL\|POSITION\|DCHOICE\|DIAMPOS\|DXINPUT\|GBORDER\|GBUTTON\|GINVERT\|GIPRINT\|GLINEBY\|GLINETO\|GPRINTB\|GSCROLL\|GSETWIN\|GUPDATE\|GXPRINT\|IOYIELD\|LINKLIB\|SETNAME\|SETPATH\|UNLOADM\|VEBINFO\|APPEND\|CREATE\|CURSOR\|DELETE\|DFLOAT\|ESCAPE\|GCLOCK\|GCLOSE\|GGMODE\|GORDER\|GPRINT\|GSTYLE\|GTMODE\|LCLOSE\|LPRINT\|RENAME\|RETURN\|SCREEN\|UPDATE\|VECTOR\|BREAK\|CACHE\|CLOSE\|DDATE\|DEDIT\|DFILE\|DINIT\|DLONG\|DTEXT\|DTIME\|ERASE\|FIRST\|GCOPY\|GFILL\|GFONT\|GGREY\|GINFO\|GMOVE\|GPATT\|GPOLY\|INPUT\|LOADM\|LOPEN\|MCARD\|MINIT\|MKDIR\|ONERR\|OPENR\|PAUSE\|POKE\$\|POKEB\|POKEF\|POKEL\|POKEW\|PRINT\|RAISE\|RMDIR\|STYLE\|BACK\|BEEP\|BUSY\|COPY\|EDIT\|FONT\|GBOX\|GCLS\|GOTO\|GUSE\|LAST\|LOCK\|NEXT\|OPEN\|STOP\|TRAP\|CLS\|GAT\|OFF\|USE\|AT\)\%(\k\|[:%&.$]\)\@!"
syn match velStructure "\c\<\%(ELSEIF\|GLOBAL\|ENDIF\|ENDWH\|LOCAL\|UNTIL\|WHILE\|ELSE\|ENDA\|ENDP\|ENDV\|ICON\|PATH\|PROC\|TYPE\|APP\|EXT\|DO\|IF\|ON\)\%(\k\|[:%&.$]\)\@!"
syn match velFunction "\c\<\%(CREATESPRITE\|ADJUSTALLOC\|STATWININFO\|DATETOSECS\|ENTERSEND0\|GCREATEBIT\|GPRINTCLIP\|ENTERSEND\|FINDFIELD\|GIDENTITY\|GLOADFONT\|TESTEVENT\|UNLOADLIB\|DAYNAME\$\|GLOADBIT\|GORIGINX\|GORIGINY\|IOCANCEL\|LENALLOC\|FINDLIB\|GCREATE\|GETCMD\$\|GETLIBH\|GHEIGHT\|GTWIDTH\|IOCLOSE\|IOWRITE\|LOADLIB\|NEWOBJH\|REALLOC\|RECSIZE\|DATIM\$\|DIALOG\|GWIDTH\|IOOPEN\|IOREAD\|IOSEEK\|IOWAIT\|LOWER\$\|MINUTE\|MONTH\$\|NEWOBJ\|PARSE\$\|RIGHT\$\|SECOND\|UPPER\$\|ALERT\|ALLOC\|COUNT\|EXIST\|GRANK\|LEFT\$\|MONTH\|PEEK\$\|PEEKB\|PEEKF\|PEEKL\|PEEKW\|REPT\$\|SPACE\|ACOS\|ADDR\|ASIN\|ATAN\|CALL\|CHR\$\|CMD\$\|DAYS\|DIR\$\|ERR\$\|EVAL\|FIND\|FIX\$\|GEN\$\|GET\$\|HEX\$\|HOUR\|IABS\|INTF\|KEY\$\|KEYA\|KEYC\|KMOD\|MEAN\|MENU\|MID\$\|NUM\$\|SCI\$\|SEND\|UADD\|USR\$\|USUB\|WEEK\|YEAR\|ABS\|ASC\|COS\|DAY\|DEG\|DOW\|EOF\|ERR\|EXP\|FLT\|GET\|INT\|IOA\|IOC\|IOW\|KEY\|LEN\|LOC\|LOG\|MAX\|MIN\|POS\|RAD\|RND\|SIN\|SQR\|STD\|SUM\|TAN\|USR\|VAL\|VAR\|GX\|GY\|LN\|OS\|PI\)\%(\k\|[:%&.$]\)\@!"
syn match velOperatorWord "\c\<\%(AND\|NOT\|OR\)\%(\k\|[:%&.$]\)\@!"
syn match velOperator "<>\|<=\|>=\|\*\*\|[-+*/=<>]"

" Procedure calls name: (a type suffix may come first), labels name::, and the
" name after PROC.
syn match velProcCall "\<\%(\d\)\@!\k\+[%&$]\=:\%([:%&.$]\)\@!"
syn match velLabel "\<\%(\d\)\@!\k\+::\%([:%&.$]\)\@!"
syn match velProcName "\c\%(\<PROC\s\+\)\@<=\%(\d\)\@!\k\+[%&$]\=:"

" Decimal numbers, $ and & hexadecimal numbers, and %c character constants
" (a % that does not end a name or follow an operand).
syn match velNumber "\<\d\+\.\=\d*\%([eE][-+]\=\d\+\)\="
syn match velNumber "\%(\k\)\@<!\.\d\+\%([eE][-+]\=\d\+\)\="
syn match velNumber "\%(\k\|[%&$.]\)\@<![$&]\x\+"
syn match velCharacter "\%(\k\|[%&$.)"]\)\@<!%\S"

" Strings: a doubled quote stands for one quote; one left open ends with the line.
syn region velString start=/"/ skip=/""/ end=/"/ end=/$/

" Comments. The preprocessor removes /* ... */ first (inside strings they are
" text); REM ends the line as a word of its own, but a /* in it that is not
" closed on the line opens a block comment that goes on after the line.
syn region velComment start="/\*" end="\*/"
syn match velInlineComment "/\*.\{-}\*/" contained
syn region velRem start="\c\<REM\%(\k\|[:%&.$]\)\@!" end="$" end="\ze/\*\%(.\{-}\*/\)\@!" keepend contains=velInlineComment

" Preprocessor lines: the directive word is written in small letters, a line
" ending in a backslash goes on in the next one.
syn region velPreProc start="^\s*#\s*\%(define\|undef\|line\|include\|ifdef\|ifndef\|if\|else\|endif\)\%(\s\|$\)\@=" skip="\\$" end="$" contains=velComment,velString,velIncluded,velNumber,velCharacter,velPreProcNumber
syn match velIncluded "<[^<> \t]\+>" contained
syn match velPreProcNumber "\<\%(0x\x\+\|\d\+\)\>" contained

syn sync minlines=50

hi def link velStatement Statement
hi def link velStructure Keyword
hi def link velFunction Function
hi def link velOperatorWord Operator
hi def link velOperator Operator
hi def link velProcCall Function
hi def link velLabel Label
hi def link velProcName Function
hi def link velNumber Number
hi def link velCharacter Character
hi def link velString String
hi def link velComment Comment
hi def link velInlineComment Comment
hi def link velRem Comment
hi def link velPreProc PreProc
hi def link velIncluded String
hi def link velPreProcNumber Number

let b:current_syntax = 'vel'
let &cpo = s:cpo_save
unlet s:cpo_save
