// Why a file whose listing stopped is not taken as a script image, in one
// sentence beside zeltlist's own message: how large it is when that is the
// cause, else how far the listing got (the unit, program or block at which
// it stopped), as the library tells it (listingStop).

export function count(n, what) {
  return `${n.toLocaleString("en")} ${what}${n === 1 ? "" : "s"}`;
}

function whereItStopped({ section, unit, label }) {
  if (section === "none") return "nothing of it could be listed";
  if (section === "units") return `the listing stopped at unit ${unit}`;
  if (section === "programs") {
    return label ? `the listing stopped in the program ${label}` : "the listing stopped at its first program";
  }
  return label ? `the listing stopped in the events, in the block ${label}` :
    "the listing stopped at the first block of its events";
}

// `stop`: the library's listingStop of the bytes read; `size`: the file's
// real size in bytes; `largest`: the largest image, in bytes.
export function whyNotAnImage(stop, size, largest) {
  if (size === 0) return "This is not a script image: the file is empty.";
  if (size > largest) {
    return `This is not a script image: the file has ${count(size, "byte")}, and an image at most ` +
           `${count(largest, "byte")}.`;
  }
  return `This is not a script image: ${whereItStopped(stop)}.`;
}
