// Whether an image is listed with labels named by meaning, as the modder
// last chose: kept in this browser's local storage, beside the drafts,
// so that a reload or another visit lists the same way.
const key = "zelt.names-by-meaning";

function stored() {
  try {
    return localStorage.getItem(key) === "true";
  } catch {
    return false; // storage is off: the listing's own names
  }
}

function store(checked) {
  try {
    localStorage.setItem(key, String(checked));
  } catch {
    // storage is off: the choice holds for this visit only
  }
}

// Wires the toggle button to the kept choice; `changed(on)` hears each
// press. Gives a function that tells whether the choice is on now.
export function namesChoice(button, changed) {
  const show = (on) => button.setAttribute("aria-pressed", String(on));
  const isOn = () => button.getAttribute("aria-pressed") === "true";
  show(stored());
  button.addEventListener("click", () => {
    show(!isOn());
    store(isOn());
    changed(isOn());
  });
  // Another tab's choice holds here too: the next image lists as it says.
  window.addEventListener("storage", (event) => {
    if (event.key === key) show(stored());
  });
  return isOn;
}
