// The three files of a merge, chosen in the page's own dialog: the base
// both sides started from, ours and theirs. Gives { base, ours, theirs },
// each a File, or null when the modder cancels.
export function chooseMergeSides(ui) {
  ui.form.reset();
  ui.dialog.showModal();
  return new Promise((resolve) => {
    const answer = (sides) => {
      ui.form.onsubmit = null;
      ui.cancel.onclick = null;
      ui.dialog.oncancel = null;
      if (ui.dialog.open) ui.dialog.close();
      resolve(sides);
    };
    // The form checks that each side has its file before it submits.
    ui.form.onsubmit = (event) => {
      event.preventDefault();
      answer({ base: ui.base.files[0], ours: ui.ours.files[0], theirs: ui.theirs.files[0] });
    };
    ui.cancel.onclick = () => answer(null);
    ui.dialog.oncancel = (event) => {
      event.preventDefault();
      answer(null);
    };
  });
}
