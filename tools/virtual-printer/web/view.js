// Keeps the page in step with the printer: a change notice on /events makes it fetch /state and draw the
// jobs that are new or changed; the check boxes post the condition to /status.
"use strict";

const shown = new Map();  // job id -> the JSON it was drawn from
let fetching = false;
let again = false;
let posting = 0;

function drawStatus(status) {
  document.getElementById("conditions").textContent = status.conditions;
  const on = status.conditions.split(",");
  if (posting === 0) {
    for (const box of document.querySelectorAll("#controls input")) box.checked = on.includes(box.dataset.condition);
  }
  const cells = document.querySelectorAll("#answers td");
  status.answers.forEach((hex, i) => { cells[i].textContent = hex; });
}

function drawJob(job) {
  const id = "job-" + job.id;
  let article = document.getElementById(id);
  if (!article) {
    article = document.getElementById("job-template").content.firstElementChild.cloneNode(true);
    article.id = id;
    article.dataset.job = job.id;
    const list = document.getElementById("jobs");
    list.insertBefore(article, list.firstElementChild);  // newest first
  }
  article.classList.toggle("open", job.open);
  const title = article.querySelector(".job-title");
  title.textContent = "Job " + job.id + " (" + job.endpoint + ")";
  const state = document.createElement("span");
  state.className = "state";
  state.textContent = job.open ? "receiving…" : job.bytes + " bytes, " + job.pages.length + " page(s)" +
      (job.problems ? ", " + job.problems + " unknown or malformed" : "");
  title.appendChild(state);
  const pages = article.querySelector(".pages");
  // Pages only ever come after one another: the ones drawn already stay.
  for (let i = pages.children.length; i < job.pages.length; ++i) {
    const page = job.pages[i];
    const img = document.createElement("img");
    img.className = "page";
    img.alt = "page " + (i + 1) + " of job " + job.id;
    img.dataset.width = page.width;
    img.dataset.height = page.height;
    img.src = page.url;
    pages.appendChild(img);
  }
  article.querySelector(".listing").textContent = job.open ? "" : job.listing;
}

function draw(state) {
  drawStatus(state.status);
  const present = new Set();
  for (const job of state.jobs) {
    present.add(job.id);
    const text = JSON.stringify(job);
    if (shown.get(job.id) === text) continue;
    drawJob(job);
    shown.set(job.id, text);
  }
  for (const id of [...shown.keys()]) {
    if (present.has(id)) continue;
    const gone = document.getElementById("job-" + id);
    if (gone) gone.remove();
    shown.delete(id);
  }
  document.getElementById("no-jobs").hidden = state.jobs.length > 0;
  document.body.dataset.version = state.version;
}

async function refresh() {
  if (fetching) { again = true; return; }
  fetching = true;
  try {
    do {
      again = false;
      const response = await fetch("/state", { cache: "no-store" });
      if (response.ok) draw(await response.json());
    } while (again);
  } catch (e) {
    // The printer stopped or restarts; the event stream says when it is back.
  } finally {
    fetching = false;
  }
}

async function postConditions() {
  const on = [...document.querySelectorAll("#controls input")].filter((b) => b.checked).map((b) => b.dataset.condition);
  posting++;
  try {
    const response = await fetch("/status", { method: "POST", body: on.length ? on.join(",") : "online" });
    if (response.ok) drawStatus((await response.json()).status);
  } finally {
    posting--;
  }
}

function listen() {
  const connection = document.getElementById("connection");
  const events = new EventSource("/events");
  events.addEventListener("open", () => { connection.textContent = "live"; connection.classList.add("live"); });
  events.addEventListener("change", refresh);
  events.addEventListener("error", () => { connection.textContent = "reconnecting…"; connection.classList.remove("live"); });
}

for (const box of document.querySelectorAll("#controls input")) box.addEventListener("change", postConditions);
listen();
refresh();
