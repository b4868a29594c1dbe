" zelt script sources: a zeltlist listing, or any source whose first line
" that is neither blank nor a comment is "UNITS:", the line zeltmake wants
" first. A *.src file of that kind is one even where another rule took the
" name; another file is one when no other rule gave it a type.

function! s:IsZeltSource() abort
  if getline(1) =~# '^; -\+ Section 1/3: Program pointers -\+\r\=$'
    return 1
  endif
  for line in getline(1, 500)
    if line !~# '^\s*\%(;.*\)\=\r\=$'
      return line =~? '^\s*units:\s*\%(;.*\)\=\r\=$'
    endif
  endfor
  return 0
endfunction

autocmd BufNewFile,BufRead *.src if s:IsZeltSource() | set filetype=zelt | endif
autocmd BufNewFile,BufRead * if &filetype ==# '' && s:IsZeltSource() | setfiletype zelt | endif
