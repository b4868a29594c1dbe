// Why a file whose listing stopped is not taken as a script image, in one
// sentence beside zeltlist's own message: how large it is when that is the
// cause, else how far the listing got (the unit, program or block at which
// it stopped), read from the lines it printed before its message.

// The largest image that zeltlist lists.
export const LargestImage = 65535;

export function count(n, what) {
  return `${n.toLocaleString("en")} ${what}${n === 1 ? "" : "s"}`;
}

const unitLine = /^\t[Uu](\d+)\t/;
const labelLine = /^([^\s;]+):\s*$/;

// How far a listing got: the section it was in, and the last unit number
// or label it printed there.
function reached(listing) {
  let section = "none";
  let lastUnit = -1;
  let lastLabel = null;
  for (const line of listing.split(/\r?\n/)) {
    if (line === "UNITS:" || line === "PROGRAMS:" || line === "EVENTS:") {
      section = line.slice(0, -1);
      lastLabel = null;
      continue;
    }
    const unit = unitLine.exec(line);
    if (unit && section === "UNITS") lastUnit = Number(unit[1]);
    const label = labelLine.exec(line);
    if (label) lastLabel = label[1];
  }
  return { section, lastUnit, lastLabel };
}

function whereItStopped(listing) {
  const { section, lastUnit, lastLabel } = reached(listing);
  if (section === "none") return "nothing of it could be listed";
  if (section === "UNITS") return `the listing stopped at unit ${lastUnit + 1}`;
  if (section === "PROGRAMS") {
    return lastLabel ? `the listing stopped in the program ${lastLabel}` : "the listing stopped at its first program";
  }
  return lastLabel ? `the listing stopped in the events, in the block ${lastLabel}` :
    "the listing stopped at the first block of its events";
}

// `listing`: what zeltlist printed before its message; `size`: the file's
// real size in bytes.
export function whyNotAnImage(listing, size) {
  if (size === 0) return "This is not a script image: the file is empty.";
  if (size > LargestImage) {
    return `This is not a script image: the file has ${count(size, "byte")}, and an image at most ` +
           `${count(LargestImage, "byte")}.`;
  }
  return `This is not a script image: ${whereItStopped(listing)}.`;
}
