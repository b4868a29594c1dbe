" Tests of the Vim syntax and file-type files (editors/vim), run headless:
"
"   vim -Es -N -u NONE -i NONE -V1 --cmd "let g:zelt_root = 'REPOSITORY'"
"       --cmd "let g:zelt_commands = 'TABLE'"
"       [--cmd "let g:zelt_zeltlist = 'PROGRAM'"] -S vim_syntax_test.vim
"
" TABLE is the command table that the build exports (command_table.json).
" Loads the files from editors/vim through 'runtimepath', as an installed
" copy is loaded, and checks the syntax group, and the highlight group it
" ends in, at chosen places: the lines of cases.json, every command name,
" every line of the sample and of a zeltlist listing. Then opens files of
" several kinds to see which are detected. Prints each failure and exits
" with 1 when a check fails.

let s:here = expand('<sfile>:p:h')
let s:root = get(g:, 'zelt_root', fnamemodify(s:here, ':h:h'))
let s:checks = 0
let s:failures = []
let s:group = ''

" A failed check is reported with its message and, given a line number, the
" line with its syntax groups.
function! s:Check(ok, message, ...) abort
  let s:checks += 1
  if !a:ok
    call add(s:failures, s:group . ': ' . a:message . (a:0 > 0 ? ': ' . s:Describe(a:1) : ''))
  endif
  return a:ok
endfunction

" The standard group that each syntax group is shown as; '' for none.
let s:standard = {
      \ 'zeltComment': 'Comment', 'zeltSection': 'PreProc', 'zeltLabel': 'Label',
      \ 'zeltBadLabelLine': 'Error', 'zeltUnit': 'Type', 'zeltEvent': 'Type',
      \ 'zeltUnitNumber': 'Number', 'zeltEventNumber': 'Number', 'zeltUnitNumberBad': 'Error',
      \ 'zeltEventNumberBad': 'Error', 'zeltLabelRef': 'Identifier', 'zeltCommand': 'Statement',
      \ 'zeltGoto': 'Keyword', 'zeltOperand': 'Number', 'zeltFirstOperand': 'Number', 'zeltComma': '',
      \ 'zeltBadOperand': 'Error', 'zeltBadFirstOperand': 'Error', 'zeltTarget': 'Identifier',
      \ 'zeltBadTarget': 'Error', 'zeltUnknown': 'Error'}

function! s:Final(id) abort
  return synIDattr(synIDtrans(a:id), 'name')
endfunction

" A line and the syntax groups along it, for messages.
function! s:Describe(lnum) abort
  let line = getline(a:lnum)
  let parts = []
  let [text, previous] = ['', '-']
  for col in range(1, len(line))
    let name = synIDattr(synID(a:lnum, col, 1), 'name')
    if name !=# previous && col > 1
      call add(parts, string(text) . '[' . previous . ']')
      let text = ''
    endif
    let [text, previous] = [text . line[col - 1], name]
  endfor
  call add(parts, string(text) . '[' . previous . ']')
  return join(parts, ' ')
endfunction

" The piece of line lnum at byte start (0-based), length bytes long, is in
" the syntax group expected at its first and last byte, shown as that
" group's standard group; '' means in no group, '!group' in that group at
" none of its bytes.
function! s:ExpectGroup(lnum, start, length, expected, what) abort
  let piece = strpart(getline(a:lnum), a:start, a:length)
  let cols = range(a:start + 1, a:start + a:length)
  if a:expected =~# '^!'
    let found = filter(copy(cols), {_, col -> synIDattr(synID(a:lnum, col, 1), 'name') ==# a:expected[1:]})
    return s:Check(empty(found), printf('%s %s is in %s', a:what, string(piece), a:expected[1:]), a:lnum)
  endif
  for col in [cols[0], cols[-1]]
    let id = synID(a:lnum, col, 1)
    let name = synIDattr(id, 'name')
    if !s:Check(name ==# a:expected, printf('%s %s should be in %s, is in %s at column %d', a:what, string(piece),
          \ a:expected ==# '' ? 'no group' : a:expected, name ==# '' ? 'none' : name, col), a:lnum)
      return 0
    endif
    if name !=# ''
      let standard = get(s:standard, name, '?')
      let want = standard ==# '' ? name : s:Final(hlID(standard))
      call s:Check(s:Final(id) ==# want, printf('%s is shown as %s, not as %s', name, s:Final(id), standard))
    endif
  endfor
  return 1
endfunction

" Whether some byte of line lnum is shown as an error.
function! s:ShowsError(lnum) abort
  let error = s:Final(hlID('Error'))
  for col in range(1, len(getline(a:lnum)))
    if s:Final(synID(a:lnum, col, 1)) ==# error
      return 1
    endif
  endfor
  return 0
endfunction

" The command table as the build exports it: a dictionary from each
" lower-case name to the operands its command takes (0, 1, 2 or 'label'),
" and the rows.
function! s:ReadCommands() abort
  let names = {}
  let rows = []
  for command in json_decode(join(readfile(g:zelt_commands), "\n")).commands
    let operands = command.takesLabel ? 'label' : command.operandBytes
    call add(rows, {'names': command.names, 'operands': operands})
    for name in command.names
      let names[tolower(name)] = operands
    endfor
  endfor
  return [names, rows]
endfunction

" What zeltmake makes of each line of the current buffer, and the groups
" that follow: checked on every line of sources that zeltmake accepts.
function! s:CheckSourceLines(commands) abort
  for lnum in range(1, line('$'))
    let line = getline(lnum)
    let where = 'line ' . lnum
    call s:Check(!s:ShowsError(lnum), where . ' shows no error', lnum)
    let semicolon = stridx(line, ';')
    if semicolon >= 0
      call s:ExpectGroup(lnum, semicolon, len(line) - semicolon, 'zeltComment', where . ': the comment')
    endif
    let code = semicolon >= 0 ? strpart(line, 0, semicolon) : line
    let [first, start, end] = matchstrpos(code, '[^ \t]\+')
    if start < 0
      continue
    endif
    let [second, start2, end2] = matchstrpos(code, '[^ \t]\+', end)
    if code =~# ':'
      let group = first =~? '^\%(units\|programs\|events\):$' ? 'zeltSection' : 'zeltLabel'
      call s:ExpectGroup(lnum, start, end - start, group, where . ': the label')
    elseif first =~? '^[ue]'
      let kind = first =~? '^u' ? 'Unit' : 'Event'
      call s:ExpectGroup(lnum, start, 1, 'zelt' . kind, where . ': the word')
      call s:ExpectGroup(lnum, start + 1, end - start - 1, 'zelt' . kind . 'Number', where . ': the number')
      if start2 >= 0
        call s:ExpectGroup(lnum, start2, end2 - start2, 'zeltLabelRef', where . ': the label')
      endif
    elseif s:Check(has_key(a:commands, tolower(first)), where . ': ' . string(first) . ' is a command')
      let operands = a:commands[tolower(first)]
      call s:ExpectGroup(lnum, start, end - start, operands is# 'label' ? 'zeltGoto' : 'zeltCommand', where . ': the command')
      if operands is# 'label'
        call s:ExpectGroup(lnum, start2, end2 - start2, 'zeltTarget', where . ': the target')
      elseif operands > 0 && start2 >= 0
        let [number, at, stop] = matchstrpos(code, '[^ \t,]\+', end)
        call s:ExpectGroup(lnum, at, stop - at, operands == 1 ? 'zeltOperand' : 'zeltFirstOperand', where . ': operand 1')
        if operands == 2
          let [number, at, stop] = matchstrpos(code, ',\s*\zs[^ \t,]\+', stop)
          call s:ExpectGroup(lnum, at, stop - at, 'zeltOperand', where . ': operand 2')
        endif
      endif
    endif
  endfor
endfunction

function! s:Main() abort
  let s:group = 'loading'
  let v:errmsg = ''
  execute 'set runtimepath^=' . fnameescape(s:root . '/editors/vim')
  filetype on
  syntax on
  enew
  setfiletype zelt
  call s:Check(get(b:, 'current_syntax', '') ==# 'zelt', 'the syntax file is loaded for the file type zelt')
  call s:Check(v:errmsg ==# '', 'loading gives no error: ' . v:errmsg)
  for [name, standard] in items(s:standard)
    let link = matchstr(execute('highlight ' . name, 'silent!'), 'links to \zs\w\+')
    call s:Check(link ==# standard, printf('%s links to %s, not to %s', name, standard ==# '' ? 'nothing' : standard, link ==# '' ? 'nothing' : link))
  endfor

  let [commands, rows] = s:ReadCommands()
  call s:Check(len(rows) == 16, 'the table has the 16 commands, read ' . len(rows))

  " The lines of cases.json.
  let cases = json_decode(join(readfile(s:here . '/cases.json'), "\n")).cases
  call setline(1, map(copy(cases), {_, c -> c.line}))
  for index in range(len(cases))
    let c = cases[index]
    let s:group = 'case "' . c.name . '"'
    let lnum = index + 1
    let from = 0
    for piece in c.tokens
      let start = stridx(c.line, piece.text, from)
      if !s:Check(start >= 0, string(piece.text) . ' stands in the line')
        continue
      endif
      if type(piece.vim) == v:t_string
        call s:ExpectGroup(lnum, start, len(piece.text), piece.vim, 'the piece')
      endif
      let from = start
    endfor
    call s:Check(s:ShowsError(lnum) == c.invalid, (c.invalid ? 'shows' : 'shows no') . ' error', lnum)
  endfor

  " Every command name in three letter cases, with the operands it takes;
  " 300 shown as an error only where it is an operand the command takes;
  " names with a letter more or less are no command.
  let s:group = 'command names'
  %delete _
  let operands_for = {'0': '', '1': ' 7', '2': ' 1,$0C', 'label': ' Event_013C'}
  let lines = []
  for row in rows
    for name in uniq(sort(copy(row.names)))
      for spelling in uniq(sort([toupper(name), tolower(name), toupper(name[0]) . tolower(name[1:])]))
        call add(lines, "\t" . spelling . operands_for[row.operands] . "\t; " . name)
      endfor
    endfor
  endfor
  call setline(1, lines)
  call s:CheckSourceLines(commands)
  %delete _
  let probes = []
  for row in rows
    let takes = row.operands is# 'label' ? 0 : row.operands
    call add(probes, ["\t" . row.names[2] . ' 300', takes >= 1])
    call add(probes, ["\t" . row.names[2] . ' 1,300', takes >= 2])
  endfor
  call setline(1, map(copy(probes), {_, p -> p[0]}))
  for index in range(len(probes))
    call s:Check(s:ShowsError(index + 1) == probes[index][1], (probes[index][1] ? 'shows' : 'shows no') . ' error', index + 1)
  endfor
  %delete _
  let near = []
  for row in rows
    for name in row.names
      call extend(near, filter([name . 'X', 'X' . name, name[:-2]], {_, word -> !has_key(commands, tolower(word))}))
    endfor
  endfor
  call setline(1, map(copy(near), {_, word -> "\t" . word . ' 1'}))
  for index in range(len(near))
    call s:ExpectGroup(index + 1, 1, len(near[index]), 'zeltUnknown', 'a word that is no command name')
  endfor

  " Whole sources, opened as files: detected, and every line as zeltmake
  " reads it.
  bwipeout!
  let sources = [s:root . '/samples/units.src']
  let scratch = tempname()
  call mkdir(scratch, 'p')
  if exists('g:zelt_zeltlist')
    let listing = scratch . '/listing.src'
    call system(shellescape(g:zelt_zeltlist) . ' ' . shellescape(s:root . '/samples/units.img') . ' > ' . shellescape(listing))
    call s:Check(v:shell_error == 0, 'zeltlist lists samples/units.img')
    call add(sources, listing)
  endif
  for source in sources
    let s:group = fnamemodify(source, ':t')
    execute 'silent edit ' . fnameescape(source)
    call s:Check(&filetype ==# 'zelt', 'detected as zelt, not as ' . string(&filetype))
    call s:Check(&fileformat ==# 'dos', 'read with CR LF line ends')
    call s:CheckSourceLines(commands)
    bwipeout!
  endfor

  " File-type detection.
  let s:group = 'detection'
  let header = '; ----------------- Section 1/3: Program pointers ------------------'
  let files = [
        \ ['header.src', [header, 'just the first line of a listing'], 'zelt'],
        \ ['later.src', ['; comments first', '', "\t; more", 'units:', "\tU0 Prog"], 'zelt'],
        \ ['entry278', [';', ' UNITS:   ; no extension'], 'zelt'],
        \ ['UPPER.SRC', ['UNITS:'], 'zelt'],
        \ ['plain.src', ["\tWAIT 5", 'UNITS:'], ''],
        \ ['notunits.src', ['UNITS', 'UNITS:'], ''],
        \ ['label.src', ['Units_Table:'], ''],
        \ ['empty.src', [], ''],
        \ ['notes.txt', ['UNITS:'], 'text'],
        \ ['robot.src', ['DEF main()', 'END'], 'krl'],
        \ ]
  for [name, text, filetype] in files
    call writefile(map(copy(text), {_, line -> line . "\r"}), scratch . '/' . name)
    execute 'silent edit ' . fnameescape(scratch . '/' . name)
    call s:Check(&filetype ==# filetype, printf('%s is detected as %s, not as %s', name, string(filetype), string(&filetype)))
    bwipeout!
  endfor
  " A listing is one even where the user's setting sends *.src files to
  " another type.
  let g:filetype_src = 'krl'
  execute 'silent edit ' . fnameescape(scratch . '/header.src')
  call s:Check(&filetype ==# 'zelt', 'with g:filetype_src set, header.src is detected as zelt, not as ' . string(&filetype))
  bwipeout!
  execute 'silent edit ' . fnameescape(scratch . '/plain.src')
  call s:Check(&filetype ==# 'krl', 'with g:filetype_src set, plain.src is left to it, not detected as ' . string(&filetype))
  bwipeout!
  unlet g:filetype_src
  call s:Check(v:errmsg ==# '', 'no error on the way: ' . v:errmsg)
  call delete(scratch, 'rf')
endfunction

try
  call s:Main()
catch
  call add(s:failures, 'stopped by ' . v:exception . ' at ' . v:throwpoint)
endtry
if empty(s:failures)
  echo 'all ' . s:checks . ' checks passed'
  qall!
endif
echo len(s:failures) . ' of ' . s:checks . ' checks failed:'
for s:failure in s:failures[:199]
  echo '  ' . s:failure
endfor
cquit 1
