" Vim syntax file
" Language:	zelt script source (what zeltlist prints and zeltmake reads)
" Filenames:	*.src, and any file whose first line that is neither blank
"		nor a comment is "UNITS:" (see ftdetect/zelt.vim)
"
" Every line stands alone: a comment, a label line, a unit line (U0 to
" U138 and a program label), an event line (E0 to E6 and an event label) or
" an instruction (a command, then its operands separated by commas). The
" operands a command takes are checked, 0 to 255 each; those beyond them
" are ignored by zeltmake and left plain here.

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

syn case match

" Where several items start at the same place, the one defined last wins:
" the general ones come first.

" A first word that no rule below takes for a command, a unit or an event.
syn match zeltUnknown "^\s*\zs[^ \t;]\+"

" Unit lines: U and a unit number, then the program's label.
syn match zeltUnit "^\s*\zs[Uu]\ze[+-]\=\%(\d\+\|\$\x\+\)\%([ \t;]\|$\)" nextgroup=zeltUnitNumberBad,zeltUnitNumber
syn match zeltUnitNumberBad contained "[+-]\=\%(\d\+\|\$\x\+\)" nextgroup=zeltLabelRef skipwhite
syn match zeltUnitNumber contained "\%(+\=0*\%(13[0-8]\|1[0-2]\d\|[1-9]\=\d\)\|-0\+\|+\=\$0*\%([0-7]\=\x\|8[0-9Aa]\)\|-\$0\+\)\%([ \t;]\|$\)\@=" nextgroup=zeltLabelRef skipwhite

" Event lines: E and an event number, then the label of the event's code.
syn match zeltEvent "^\s*\zs[Ee]\ze[+-]\=\%(\d\+\|\$\x\+\)\%([ \t;]\|$\)" nextgroup=zeltEventNumberBad,zeltEventNumber
syn match zeltEventNumberBad contained "[+-]\=\%(\d\+\|\$\x\+\)" nextgroup=zeltLabelRef skipwhite
syn match zeltEventNumber contained "\%(+\=0*[0-6]\|-0\+\|+\=\$0*[0-6]\|-\$0\+\)\%([ \t;]\|$\)\@=" nextgroup=zeltLabelRef skipwhite

syn match zeltLabelRef contained "[^ \t;:]\+"

" Commands, in any letter case, by the number of operands they take.
syn match zeltCommand "^\s*\zs\%(CMD_0\|RESET\|TASK_WAIT\|CMD_2\|DEAD_WAIT\|CMD_8\|WAIT_HST\|CMD_A\|SOUND\|CMD_B\|SHOOT\|CMD_F\|NEUTRALIZE\)\ze\%([ \t;]\|$\)\c"
syn match zeltCommand "^\s*\zs\%(CMD_1\|WAIT1\|WAIT\|CMD_4\|SHOW\|CMD_5\|WALK\|CMD_7\|WAIT2\|WAIT_HSTSLW\|CMD_9\|WAIT3\|WAIT_SLW\|CMD_C\|WAIT4\|WAIT_LOAD\|CMD_D\|FLOAT\)\ze\%([ \t;]\|$\)\c" nextgroup=zeltBadOperand,zeltOperand skipwhite
syn match zeltCommand "^\s*\zs\%(CMD_6\|WALK_F\|WALK_SHOW\|CMD_E\|FLOAT_A\|FLOAT_SHOW\)\ze\%([ \t;]\|$\)\c" nextgroup=zeltBadFirstOperand,zeltFirstOperand skipwhite
syn match zeltGoto "^\s*\zs\%(CMD_3\|GOTO\)\ze\%([ \t;]\|$\)\c" nextgroup=zeltBadTarget,zeltTarget skipwhite

" An operand runs to the next comma; a number from 0 to 255 with nothing
" after it but the comma, or the end of the line's words, is right.
syn match zeltBadOperand contained "[^ \t,;][^,;]\{-}\ze\%(,\|\s*\%(;\|$\)\)"
syn match zeltOperand contained "\%(+\=0*\%(25[0-5]\|2[0-4]\d\|1\d\d\|[1-9]\=\d\)\|-0\+\|+\=\$0*\x\x\=\|-\$0\+\)\ze\%(,\|\s*\%(;\|$\)\)"
syn match zeltBadFirstOperand contained "[^ \t,;][^,;]\{-}\ze\%(,\|\s*\%(;\|$\)\)" nextgroup=zeltComma
syn match zeltFirstOperand contained "\%(+\=0*\%(25[0-5]\|2[0-4]\d\|1\d\d\|[1-9]\=\d\)\|-0\+\|+\=\$0*\x\x\=\|-\$0\+\)\ze\%(,\|\s*\%(;\|$\)\)" nextgroup=zeltComma
syn match zeltComma contained "," nextgroup=zeltBadOperand,zeltOperand skipwhite

" The target of a GOTO: one label name.
syn match zeltBadTarget contained "[^ \t;][^;]\{-}\ze\s*\%(;\|$\)"
syn match zeltTarget contained "[^ \t;:]\+\ze\s*\%(;\|$\)"

" A colon before any comment makes a label line, which holds nothing but a
" name and its colon.
syn match zeltBadLabelLine "^\s*\zs[^;]*:[^;]\{-}\ze\s*\%(;\|$\)"
syn match zeltLabel "^\s*\zs[^ \t;:]\+:\ze\s*\%(;\|$\)"
syn match zeltSection "^\s*\zs\%(UNITS\|PROGRAMS\|EVENTS\):\ze\s*\%(;\|$\)\c"

syn match zeltComment ";.*$" contains=@Spell

hi def link zeltComment		Comment
hi def link zeltSection		PreProc
hi def link zeltLabel		Label
hi def link zeltBadLabelLine	Error
hi def link zeltUnit		Type
hi def link zeltEvent		Type
hi def link zeltUnitNumber	Number
hi def link zeltEventNumber	Number
hi def link zeltUnitNumberBad	Error
hi def link zeltEventNumberBad	Error
hi def link zeltLabelRef	Identifier
hi def link zeltCommand		Statement
hi def link zeltGoto		Keyword
hi def link zeltOperand		Number
hi def link zeltFirstOperand	Number
hi def link zeltBadOperand	Error
hi def link zeltBadFirstOperand	Error
hi def link zeltTarget		Identifier
hi def link zeltBadTarget	Error
hi def link zeltUnknown		Error

let b:current_syntax = "zelt"

let &cpo = s:cpo_save
unlet s:cpo_save
