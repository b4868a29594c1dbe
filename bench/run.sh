#!/usr/bin/env bash
# Whole-process benchmarks of the programs, run from the repository root:
#
#   bench/run.sh
#
# Builds the Release programs in build/bench, writes worst-case images of
# 4 KiB, 16 KiB and 65535 bytes with bench/make_worst_case, and times with
# hyperfine, side by side in each of several rounds:
#   - zeltlist on the sample image and on each worst case, against cat and
#     xxd of the same file;
#   - zeltmake on the listing of each of these images, against xxd -r of
#     xxd's dump of the same image;
#   - each program without arguments (it prints its usage text and ends):
#     the floor of starting that program;
#   - zeltmake replacing an existing image, on its own;
#   - zeltdiff on the 65535-byte worst case against itself, and against
#     its listing, beside zeltlist on the same image;
#   - zeltlist --names on that image, and --names-from its listing;
#   - zeltmerge on that image with every event changed on both sides
#     (bench/make_merge_sides: each event's first instruction changed
#     twice apart, so every event is a conflict);
#   - on its own, zeltmerge on the pathological pair's image with every
#     event changed on both sides, apart (ours each event's first
#     instruction, theirs the chain's last) and alike;
#   - on its own, zeltdiff on its pathological pair (bench/make_long_chain:
#     852 events into one chain of 32,000 instructions, against the same
#     image with the chain's last operand changed), whose report walks
#     every event's whole chain on both sides;
#   - last, zeltls under a scripted client (bench/lsp_client.py) on the
#     listing of the 65535-byte worst case: didOpen, 20 didChange edits,
#     each request 20 times, one didChange of 30,000 one-character changes
#     (a cursor on each line) in each order, and 20 edits more on the same
#     listing with 0, 1, 10 and 30 GOTOs to missing labels; then the same
#     on the sample's listing with 200,000 label lines put right after
#     EVENTS: (2 MB), whose diagnostics must come within one second.
# Then it prints the ratios to xxd, the growth from 4 KiB to 65535 bytes of
# the time above each program's floor, and the peak memory of each run, and
# checks them against the targets, zeltdiff (against itself and against
# its listing) against listing its image twice, the pathological pair
# under one second. Timings are medians of the rounds' medians; the
# ratios are given of these, of the fastest runs, and as the median of
# the ratios within each round, on which the targets are judged.
# BENCH_ROUNDS sets the number of rounds (20).
set -euo pipefail
cd "$(dirname "$0")/.."

# --- tools -----------------------------------------------------------------
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v xxd >/dev/null || missing+=(xxd)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench: missing ${missing[*]}; install them (apt-get install ${missing[*]}) or run as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- build -----------------------------------------------------------------
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
build=build/bench
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target zeltlist zeltmake zeltdiff zeltmerge zeltls >/dev/null
cmake -S bench -B "$build/tools" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/tools" >/dev/null
zeltlist=$build/bin/zeltlist
zeltmake=$build/bin/zeltmake
zeltdiff=$build/bin/zeltdiff
zeltmerge=$build/bin/zeltmerge

# --- inputs ----------------------------------------------------------------
data=$build/inputs
mkdir -p "$data"
sample=samples/units.img
[ -f "$sample" ] || sample=samples/minimal_example.img
cp "$sample" "$data/sample.img"
inputs=(sample)
for size in 4096 16384 65535; do
  "$build/tools/make_worst_case" "$size" "$data/worst_$size.img"
  inputs+=("worst_$size")
done
"$build/tools/make_long_chain" "$data/long_chain.img" "$data/long_chain_changed.img"
for name in worst_65535 long_chain; do
  "$build/tools/make_merge_sides" "$data/$name.img" "$data/${name}_ours.img" "$data/${name}_apart.img" "$data/${name}_alike.img"
done
for name in "${inputs[@]}"; do
  "$zeltlist" "$data/$name.img" >"$data/$name.src"
  xxd "$data/$name.img" >"$data/$name.hex"
done
# The worst cases are laid out as the assembler lays out their listings, so
# their listings must assemble back into the same bytes.
for name in "${inputs[@]:1}"; do
  "$zeltmake" "$data/$name.src" "$data/$name.remade"
  if ! cmp -s "$data/$name.img" "$data/$name.remade"; then
    echo "bench: the listing of $name does not assemble back into the same image" >&2
    exit 1
  fi
done

# --- times -----------------------------------------------------------------
# Every command has its own preparation, run before each of its timed runs.
# xxd -r writes into an output file that exists without truncating it: it
# patches the file rather than replacing it. So that both sides do the same
# job, xxd -r and zeltmake write a new file on every run, and the cost of
# replacing an existing image safely (written beside it, then renamed over
# it) is timed on its own, once.
names=() preparations=() runs=()
add() {  # name, preparation, command
  names+=("$1") preparations+=("$2") runs+=("$3")
}
add "zeltlist floor" true "$zeltlist"
add "zeltmake floor" true "$zeltmake"
for name in "${inputs[@]}"; do
  img=$data/$name.img
  add "cat $name" true "cat $img"
  add "xxd $name" true "xxd $img"
  add "zeltlist $name" true "$zeltlist $img"
  add "xxd -r $name" "rm -f $data/$name.bin" "xxd -r $data/$name.hex $data/$name.bin"
  add "zeltmake $name" "rm -f $data/$name.out" "$zeltmake $data/$name.src $data/$name.out"
done
add "zeltmake replacing" true "$zeltmake $data/worst_65535.src $data/worst_65535.kept"
add "zeltdiff itself" true "$zeltdiff $data/worst_65535.img $data/worst_65535.img"
add "zeltdiff listing" true "$zeltdiff $data/worst_65535.img $data/worst_65535.src"
# Labels by meaning, and an old source's names kept: its own listing, whose
# every block is matched, is the most that --names-from reads and pairs.
add "zeltlist names" true "$zeltlist --names $data/worst_65535.img"
add "zeltlist names-from" true "$zeltlist --names-from $data/worst_65535.src $data/worst_65535.img"
# Every event changed on both sides: a conflict each, whose merged source
# goes beside the image asked for (exit code 1).
add "zeltmerge worst" true "$zeltmerge $data/worst_65535.img $data/worst_65535_ours.img $data/worst_65535_alike.img -o $data/merged.img"

# The load on a shared machine drifts: a virtual machine may run at two
# thirds of its speed for a fraction of a second, then at full speed
# again. Hyperfine times one command after the other, so the commands are
# timed in many short rounds, each starting at another command, and a
# command's time is the median of its medians over the rounds. Each of our
# programs runs right beside its xxd counterpart in every round, so the
# ratio of the two in one round compares runs made under the same load:
# the targets are judged on the median of these ratios over the rounds.
rounds=${BENCH_ROUNDS:-20}
count=${#names[@]}
rm -f "$build"/times-*.csv "$build/hyperfine.txt"
for ((round = 0; round < rounds; round++)); do
  commands=()
  for ((i = 0; i < count; i++)); do
    k=$(((i + round * count / rounds) % count))
    commands+=(-n "${names[k]}" --prepare "${preparations[k]}" "${runs[k]}")
  done
  # Without a shell between hyperfine and the programs; the floors exit
  # with 1 after their usage text, hence --ignore-failure.
  hyperfine --shell=none --ignore-failure --warmup 3 --runs 15 --style basic \
    --export-csv "$build/times-$round.csv" "${commands[@]}" >>"$build/hyperfine.txt" 2>&1
done

# The pathological pair takes a large part of a second, too long for the
# rounds above: it is timed once, on its own.
hyperfine --shell=none --ignore-failure --warmup 1 --runs 10 --style basic \
  --export-csv "$build/long-chain.csv" -n "zeltdiff long chain" \
  "$zeltdiff $data/long_chain.img $data/long_chain_changed.img" >>"$build/hyperfine.txt" 2>&1
longChain=$(awk -F, 'NR == 2 { printf "%.0f", $4 * 1000 }' "$build/long-chain.csv")
# zeltmerge on the same image, every event changed on both sides: each
# event's walk of the chain merged against the base twice.
hyperfine --shell=none --ignore-failure --warmup 1 --runs 5 --style basic \
  --export-csv "$build/long-chain-merge.csv" \
  -n "zeltmerge long chain apart" "$zeltmerge $data/long_chain.img $data/long_chain_ours.img $data/long_chain_apart.img -o $data/merged.img" \
  -n "zeltmerge long chain alike" "$zeltmerge $data/long_chain.img $data/long_chain_ours.img $data/long_chain_alike.img -o $data/merged.img" \
  >>"$build/hyperfine.txt" 2>&1
longMerge=$(awk -F, 'NR > 1 { printf "%s%.0f", sep, $4 * 1000; sep = " ms, alike " }' "$build/long-chain-merge.csv")

# --- peak memory -----------------------------------------------------------
memory=$build/memory.txt
: >"$memory"
peak() {  # peak resident set in KiB of one run
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}
for name in "${inputs[@]}"; do
  echo "zeltlist $name $(peak "$zeltlist" "$data/$name.img")" >>"$memory"
  echo "zeltmake $name $(peak "$zeltmake" "$data/$name.src" "$data/$name.out")" >>"$memory"
done
echo "zeltdiff itself $(peak "$zeltdiff" "$data/worst_65535.img" "$data/worst_65535.img")" >>"$memory"

# --- report ----------------------------------------------------------------
sizes=$build/sizes.txt
for name in "${inputs[@]}"; do echo "$name $(wc -c <"$data/$name.img")"; done >"$sizes"
echo "Machine: $(nproc) cores, $(uname -sr); hyperfine $(hyperfine --version | awk '{ print $2 }')"
echo "Sample image: $sample"
echo
awk -F, -v memfile="$memory" -v inputs="${inputs[*]}" -v longChain="$longChain" -v longMerge="$longMerge" '
  function middle(list,    v, n, i, j, t) {  # the median of numbers apart by blanks
    n = split(list, v, " ")
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  NR == FNR { split($0, f, " "); size[f[1]] = f[2]; next }
  FNR == 1 { next }
  {
    medians[$1] = medians[$1] " " $4 * 1000
    if (FNR == 2) rounds[++roundCount] = FILENAME
    inRound[FILENAME, $1] = $4
    if (!($1 in fastest) || $7 * 1000 < fastest[$1]) fastest[$1] = $7 * 1000
  }
  END {
    for (k in medians) median[k] = middle(medians[k])
    while ((getline line < memfile) > 0) { n = split(line, f, " "); mem[f[1] " " f[2]] = f[n] }
    n = split(inputs, names, " ")
    printf "Times in ms (median of the medians of the rounds; each round in the hyperfine output)\n"
    printf "%-12s %8s %8s %9s %8s %9s %9s %11s %11s\n", "input", "bytes", "cat", "xxd", "zeltlist", "list/xxd", "xxd -r", "zeltmake", "make/xxd-r"
    for (i = 1; i <= n; i++) {
      k = names[i]
      printf "%-12s %8s %8.2f %9.2f %8.2f %9.2f %9.2f %11.2f %11.2f\n", k, size[k], median["cat " k], median["xxd " k], \
        median["zeltlist " k], median["zeltlist " k] / median["xxd " k], median["xxd -r " k], median["zeltmake " k], \
        median["zeltmake " k] / median["xxd -r " k]
    }
    lf = median["zeltlist floor"]; mf = median["zeltmake floor"]
    printf "\nFloors (program started without arguments): zeltlist %.2f ms, zeltmake %.2f ms\n", lf, mf
    printf "zeltmake on the 65535-byte worst case over an existing image (replacing it): %.2f ms\n", median["zeltmake replacing"]
    lg = (median["zeltlist worst_65535"] - lf) / (median["zeltlist worst_4096"] - lf)
    mg = (median["zeltmake worst_65535"] - mf) / (median["zeltmake worst_4096"] - mf)
    printf "Growth 4096 -> 65535 bytes above the floor: zeltlist %.1fx, zeltmake %.1fx\n", lg, mg
    printf "\nPeak memory in KiB (max resident set)\n%-12s %9s %9s\n", "input", "zeltlist", "zeltmake"
    worst = 0
    for (i = 1; i <= n; i++) {
      k = names[i]
      printf "%-12s %9d %9d\n", k, mem["zeltlist " k], mem["zeltmake " k]
      if (mem["zeltlist " k] > worst) worst = mem["zeltlist " k]
      if (mem["zeltmake " k] > worst) worst = mem["zeltmake " k]
    }
    for (r = 1; r <= roundCount; r++) {
      file = rounds[r]
      listRatios = listRatios " " inRound[file, "zeltlist worst_65535"] / inRound[file, "xxd worst_65535"]
      makeRatios = makeRatios " " inRound[file, "zeltmake worst_65535"] / inRound[file, "xxd -r worst_65535"]
      diffRatios = diffRatios " " inRound[file, "zeltdiff itself"] / (2 * inRound[file, "zeltlist worst_65535"])
      listingRatios = listingRatios " " inRound[file, "zeltdiff listing"] / (2 * inRound[file, "zeltlist worst_65535"])
    }
    dr = middle(diffRatios)
    dl = middle(listingRatios)
    printf "\nzeltdiff on the 65535-byte worst case: against itself %.2f ms, against its listing %.2f ms; zeltlist %.2f ms\n", \
      median["zeltdiff itself"], median["zeltdiff listing"], median["zeltlist worst_65535"]
    printf "zeltdiff on its pathological pair (852 events into one chain of 32,000 instructions): %d ms\n", longChain
    printf "zeltlist on the 65535-byte worst case: --names %.2f ms, --names-from its listing %.2f ms\n", \
      median["zeltlist names"], median["zeltlist names-from"]
    printf "zeltmerge with every event changed on both sides: the worst case %.2f ms; the pathological pair apart %s ms\n", \
      median["zeltmerge worst"], longMerge
    printf "Peak memory of zeltdiff against itself: %d KiB\n", mem["zeltdiff itself"]
    if (mem["zeltdiff itself"] > worst) worst = mem["zeltdiff itself"]
    lr = middle(listRatios)
    mr = middle(makeRatios)
    flr = fastest["zeltlist worst_65535"] / fastest["xxd worst_65535"]
    fmr = fastest["zeltmake worst_65535"] / fastest["xxd -r worst_65535"]
    printf "\nRatios on the 65535-byte worst case, zeltlist / xxd and zeltmake / xxd -r:\n"
    printf "  of the medians above:          %.2f  %.2f\n", median["zeltlist worst_65535"] / median["xxd worst_65535"], \
      median["zeltmake worst_65535"] / median["xxd -r worst_65535"]
    printf "  of the fastest runs:           %.2f  %.2f\n", flr, fmr
    printf "  median of the round ratios:    %.2f  %.2f  (runs side by side, under one load)\n", lr, mr
    printf "\nTargets (ratios: median of the round ratios)\n"
    printf "  zeltlist / xxd on the 65535-byte worst case <= 1.2: %.2f  %s\n", lr, lr <= 1.2 ? "holds" : "MISSED"
    printf "  zeltmake / xxd -r on its listing <= 2.5:           %.2f  %s\n", mr, mr <= 2.5 ? "holds" : "MISSED"
    printf "  growth above the floor <= 16x:                     %.1fx, %.1fx  %s\n", lg, mg, lg <= 16 && mg <= 16 ? "holds" : "MISSED"
    printf "  zeltdiff / (2 x zeltlist), worst case itself <= 1: %.2f  %s\n", dr, dr <= 1 ? "holds" : "MISSED"
    printf "  zeltdiff / (2 x zeltlist), against its listing <= 1: %.2f  %s\n", dl, dl <= 1 ? "holds" : "MISSED"
    printf "  zeltdiff on its pathological pair < 1000 ms:      %d ms  %s\n", longChain, longChain < 1000 ? "holds" : "MISSED"
    printf "  peak memory < 8192 KiB on every input:             %d KiB  %s\n", worst, worst < 8192 ? "holds" : "MISSED"
  }
' "$sizes" "$build"/times-*.csv
echo
echo "hyperfine output: $build/hyperfine.txt; raw times: $build/times-*.csv (one file for each round)"

# --- the language server ---------------------------------------------------
echo
python3 bench/lsp_client.py "$build/bin/zeltls" "$data/worst_65535.src" 20 --errors 0,1,10,30
# Labels in a row, each of which stands at the start of the same block:
# the service must find a block's code once, not once for every label in
# front of it.
awk '{ print } /^EVENTS:\r?$/ { for (i = 0; i < 200000; i++) printf "L%06d:\r\n", i }' \
  "$data/sample.src" >"$data/label_run.src"
echo
python3 bench/lsp_client.py "$build/bin/zeltls" "$data/label_run.src" 20 --within 1000
