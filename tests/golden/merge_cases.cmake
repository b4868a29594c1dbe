# Golden cases of zeltmerge. The sides are small variations of the Move
# loop of images/diff_move_loop.hex and of the minimal example; a clean
# merge prints the listing of the merged image, joined here from the
# lister's fragments and the hand-written events under merge/, and a merge
# with conflicts its own source, written by hand under merge/.
set(MERGE_LOOP images/diff_move_loop.hex)
set(MERGE_WAIT_11 images/diff_move_loop_wait_11.hex)
set(MERGE_LISTING_HEAD ${DIFF_MOVE_LOOP_HEAD})

# file(READ) may drop the carriage returns of the fragments; they are
# put back before every line feed.
function(zelt_read_crlf result file)
  file(READ ${ZELT_GOLDEN_DIR}/${file} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# --- Clean merges --------------------------------------------------------------

# One side changed the loop's WAIT, the other nothing: the merge is that
# side's script, whichever side it is; both sides alike: once. As sources
# the sides merge the same, in any mix with images.
foreach(row IN ITEMS "theirs_changed_alone|${MERGE_LOOP}|${MERGE_WAIT_11}"
                     "ours_changed_alone|${MERGE_WAIT_11}|${MERGE_LOOP}"
                     "both_changed_alike|${MERGE_WAIT_11}|${MERGE_WAIT_11}")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 ours)
  list(GET row 2 theirs)
  zelt_merge_case(${what} BASE_HEX ${MERGE_LOOP} OURS_HEX ${ours} THEIRS_HEX ${theirs}
    EXPECT ${MERGE_LISTING_HEAD} diff/move_loop_events_wait_11.src EXIT 0)
endforeach()

# Both changed the loop, in different steps: the WAIT of one and the SHOW
# of the other are both taken, in Move and in Event5, which starts inside
# the loop and still shares it.
zelt_merge_case(both_changed_different_steps_of_a_loop
  BASE_HEX ${MERGE_LOOP} OURS_HEX ${MERGE_WAIT_11} THEIRS_HEX images/merge_move_loop_show_3.hex
  EXPECT ${MERGE_LISTING_HEAD} merge/move_loop_events_wait_11_show_3.src EXIT 0)
# Ours gives unit 106 a program of its own whose loop waits 11; theirs
# shows 3 in the loop all of 105..109 share. Unit 106 keeps its own
# program and gets both changes; the others get theirs alone. The units
# and programs are the minimal example's, unit 106 and the 3-event units
# on the programs behind.
zelt_read_crlf(units list/minimal_example_units.out)
string(REPLACE "Prog_0136" "Prog_0142" units "${units}")
string(REPLACE "\tU106\tProg_012A" "\tU106\tProg_0136" units "${units}")
zelt_generated_file(split_units merge_unit_106_apart_units.out "${units}")
zelt_read_crlf(programs list/minimal_example_programs.out)
string(FIND "${programs}" "Prog_012A:" shared_at)
string(FIND "${programs}" "Prog_0136:" three_at)
string(SUBSTRING "${programs}" 0 ${shared_at} seven)
string(SUBSTRING "${programs}" ${three_at} -1 three)
string(REPLACE "Prog_0136" "Prog_0142" three "${three}")
string(REPLACE "Event_013C" "Event_0148" seven "${seven}")
string(REPLACE "Event_013C" "Event_0148" three "${three}")
zelt_generated_file(split_seven merge_unit_106_apart_programs_7.out "${seven}")
zelt_generated_file(split_three merge_unit_106_apart_programs_3.out "${three}")
zelt_merge_case(shared_loop_changed_for_one_of_its_units_is_split
  BASE_HEX ${MERGE_LOOP} OURS_HEX images/merge_unit_106_own_loop_wait_11.hex THEIRS_HEX images/merge_move_loop_show_3.hex
  EXPECT list/units_heading.out ${split_units} list/programs_heading.out ${split_seven} merge/unit_106_apart_programs.src
         ${split_three} list/events_heading.out merge/unit_106_apart_events.src EXIT 0)

# Sources keep their names and comments where the merged code is theirs:
# ours names the block where every unit waits Idle, with a comment above
# it, theirs the loop it changed Patrol, with a comment above it and one
# behind its WAIT; the merged listing has both.
# A listing joined from the loop's fragments and `events`, with each
# FROM=TO of ARGN replaced; "%" stands for the ";" of a comment, which a
# CMake list cannot carry.
function(zelt_renamed_listing result name events)
  set(text "")
  foreach(part IN LISTS DIFF_MOVE_LOOP_HEAD events)
    zelt_read_crlf(piece ${part})
    string(APPEND text "${piece}")
  endforeach()
  foreach(pair IN LISTS ARGN)
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} from)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${pair}" ${at} -1 to)
    string(REPLACE "%" ";" from "${from}")
    string(REPLACE "%" ";" to "${to}")
    string(REPLACE "NL" "\r\n" from "${from}")
    string(REPLACE "NL" "\r\n" to "${to}")
    string(REPLACE "${from}" "${to}" text "${text}")
  endforeach()
  zelt_generated_file(file ${name} "${text}")
  set(${result} ${file} PARENT_SCOPE)
endfunction()
set(idle "Event_013C=Idle" "NLIdle:=NL% where every unit waitsNLIdle:")
set(patrol "Event_013F=Patrol" "Event_0143=Patrol_Wait" "NLPatrol:=NL% the loop theirs changedNLPatrol:"
           "\tWAIT        11=\tWAIT        11\t% a longer wait")
zelt_renamed_listing(ours_named merge_ours_idle.src diff/move_loop_events.src ${idle})
zelt_renamed_listing(theirs_named merge_theirs_patrol.src diff/move_loop_events_wait_11.src ${patrol})
zelt_renamed_listing(both_named merge_idle_and_patrol.out diff/move_loop_events_wait_11.src ${idle} ${patrol})
zelt_merge_case(names_and_comments_of_both_sources_are_kept
  BASE_HEX ${MERGE_LOOP} OURS_PARTS ${ours_named} THEIRS_PARTS ${theirs_named}
  EXPECT ${both_named} EXPECT_STDERR merge/names_kept_of_both.err EXIT 0)

# Ours changes the first global event, theirs the third: both, each at its
# place in the last 16 bytes.
zelt_merge_case(global_events_changed_on_both_sides
  BASE_HEX images/minimal_example.hex OURS_HEX images/merge_first_global_walks_1_3.hex
  THEIRS_HEX images/diff_third_global_sounds.hex
  EXPECT list/units_heading.out list/minimal_example_units.out list/programs_heading.out
         list/minimal_example_programs.out list/events_heading.out merge/global_events_both_changed_events.out EXIT 0)

# The first global event runs on into the second: ours changes its first
# instruction, theirs the second event, which the first runs too. The
# first's merged steps fill its six bytes and run on into theirs's second.
zelt_merge_case(global_event_running_on_into_the_next_merged_step_by_step
  BASE_HEX images/merge_first_global_runs_on.hex OURS_HEX images/merge_first_global_runs_on_show_9.hex
  THEIRS_HEX images/merge_second_global_shoots.hex
  EXPECT list/units_heading.out list/minimal_example_units.out list/programs_heading.out
         list/minimal_example_programs.out list/events_heading.out merge/global_runs_on_merged_events.out EXIT 0)

# -o with a name that does not end in .src writes the merged image.
zelt_merge_case(image_written_to_a_file
  BASE_HEX ${MERGE_LOOP} OURS_HEX ${MERGE_LOOP} THEIRS_HEX ${MERGE_WAIT_11}
  ARGS base.img ours.img theirs.img -o merged.img OUTPUT_NAME merged.img IMAGE_HEX ${MERGE_WAIT_11} EXIT 0)

# A merge that takes one side's changes alone gives that side's image
# byte for byte, not the same code laid out anew: code written twice
# stays twice, and a unit's program of its own keeps its place.
zelt_merge_case(nothing_changed_gives_the_image_as_it_was
  BASE_HEX images/diff_move_loop_written_twice.hex OURS_HEX images/diff_move_loop_written_twice.hex
  THEIRS_HEX images/diff_move_loop_written_twice.hex
  ARGS base.img ours.img theirs.img -o merged.img OUTPUT_NAME merged.img
  IMAGE_HEX images/diff_move_loop_written_twice.hex EXIT 0)
zelt_merge_case(one_side_changed_gives_its_image_as_it_was
  BASE_HEX images/diff_show_wait_loop_unit_109_apart.hex
  OURS_HEX images/diff_show_wait_loop_unit_109_apart_wait_11.hex
  THEIRS_HEX images/diff_show_wait_loop_unit_109_apart.hex
  ARGS base.img ours.img theirs.img -o merged.img OUTPUT_NAME merged.img
  IMAGE_HEX images/diff_show_wait_loop_unit_109_apart_wait_11.hex EXIT 0)

# --- Conflicts -------------------------------------------------------------------

# Both change the loop's WAIT, to 11 and to 12: Move and Event5 are each
# written once per side between the markers, under the same first label,
# and the summary names them with their lines and what each side did.
# Asked for an image, the merge writes its source beside it instead.
set(MERGE_CONFLICT merge/conflict_units_label.src list/minimal_example_units.out
                   merge/wait_conflict_programs_and_events.src)
zelt_merge_case(both_changed_the_same_step
  BASE_HEX ${MERGE_LOOP} OURS_HEX ${MERGE_WAIT_11} THEIRS_HEX images/merge_move_loop_wait_12.hex
  EXPECT ${MERGE_CONFLICT} EXPECT_STDERR merge/wait_conflict.err EXIT 1)
zelt_merge_case(conflicted_image_writes_its_source_beside
  BASE_HEX ${MERGE_LOOP} OURS_HEX ${MERGE_WAIT_11} THEIRS_HEX images/merge_move_loop_wait_12.hex
  ARGS base.img ours.img theirs.img -o merged.img OUTPUT_NAME merged.img NO_OUTPUT
  EXPECT_FILE_NAME merged.img.conflict.src EXPECT_FILE ${MERGE_CONFLICT}
  EXPECT_STDERR merge/wait_conflict_beside_the_image.err EXIT 1)

# Named, commented sources in conflict keep each side's names and comments
# outside the conflicts and inside them: ours names the waiting block Idle,
# its loop Patrol and the loopers' program, theirs its loop March, with
# comments on the loops, their WAITs, a unit and an event. Each conflict's
# sides start with ours's label, which ours's own copy of the loop leaves
# to it; the base's loop is named by meaning.
set(ours_wait_11 "Event_013C=Idle" "NLIdle:=NL% where every unit waitsNLIdle:" "Prog_012A=Loopers"
    "Loopers:=Loopers:\t% the units that loop" "Event_013F=Patrol" "NLPatrol:=NL% ours patrolsNLPatrol:"
    "Event_0143=Patrol_Wait" "WAIT        11=WAIT        11\t% ours waits 11"
    "Patrol_Wait\t% Event5=Patrol_Wait\t% ours: Event5 joins the patrol")
set(theirs_wait_12 "WAIT        11=WAIT        12\t% theirs waits 12" "Event_013F=March"
    "NLMarch:=NL% theirs marches onNLMarch:" "Event_0143=March_Wait" "% CorpseNL=% the corpse walksNL")
zelt_renamed_listing(ours_named_wait_11 merge_ours_patrol_wait_11.src diff/move_loop_events_wait_11.src ${ours_wait_11})
zelt_renamed_listing(theirs_named_wait_12 merge_theirs_march_wait_12.src diff/move_loop_events_wait_11.src ${theirs_wait_12})
zelt_read_crlf(units list/minimal_example_units.out)
string(REPLACE "Prog_012A" "Loopers" units "${units}")
string(REPLACE "; Corpse" "; the corpse walks" units "${units}")
zelt_generated_file(named_conflict_units merge_named_conflict_units.out "${units}")
zelt_merge_case(names_and_comments_of_both_sources_are_kept_in_a_conflict
  BASE_HEX ${MERGE_LOOP} OURS_PARTS ${ours_named_wait_11} THEIRS_PARTS ${theirs_named_wait_12}
  EXPECT merge/conflict_units_label.src ${named_conflict_units} merge/named_conflict_programs_and_events.src
  EXPECT_STDERR merge/named_conflict.err EXIT 1)

# --- Trouble and the command line ----------------------------------------------

zelt_merge_case(trouble_missing_file BASE_HEX ${MERGE_LOOP} OURS_HEX ${MERGE_LOOP} THEIRS_HEX ${MERGE_LOOP}
  ARGS base.img ours.img missing.img EXPECT diff/missing_new_img.out EXPECT_STDERR merge/missing_theirs.err EXIT 2)
zelt_add_golden(zeltmerge usage_without_arguments EXPECT merge/usage.out EXPECT_STDERR merge/usage.err EXIT 2)
zelt_merge_case(usage_with_two_scripts BASE_HEX ${MERGE_LOOP} OURS_HEX ${MERGE_LOOP} THEIRS_HEX ${MERGE_LOOP}
  ARGS base.img ours.img EXPECT merge/usage.out EXPECT_STDERR merge/usage.err EXIT 2)

# --- Inside git ------------------------------------------------------------------

if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  add_test(NAME zeltmerge.inside_git
           COMMAND sh ${ZELT_GOLDEN_DIR}/merge_in_git.sh ${CMAKE_CURRENT_BINARY_DIR}/golden_work/merge_in_git
                   $<TARGET_FILE:zeltmerge> $<TARGET_FILE:zeltlist> $<TARGET_FILE:zeltmake> $<TARGET_FILE:zeltdiff>
                   $<TARGET_FILE:hex2bin> ${ZELT_GOLDEN_DIR}/${MERGE_LOOP})
  set_tests_properties(zeltmerge.inside_git PROPERTIES SKIP_RETURN_CODE 77)
endif()
