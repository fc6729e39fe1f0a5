// The venue page: tiles fed by the venue's WebSocket, actions sent with the
// session's token. Every text from a seat goes in as text, never as markup.
"use strict";

let token = null;
let readOnly = false;
let skewMs = 0;  // the venue's clock minus this device's
const seats = new Map();
const results = new Map();  // seat index -> {ok, detail}
let socket = null;

const $ = (id) => document.getElementById(id);

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === "class") e.className = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else if (v !== undefined && v !== null && v !== false) e.setAttribute(k, v === true ? "" : v);
  }
  for (const c of children) {
    if (c === null || c === undefined) continue;
    e.append(typeof c === "string" ? document.createTextNode(c) : c);
  }
  return e;
}

async function api(path, body) {
  const headers = { "Content-Type": "application/json" };
  if (token) headers["X-Rigvane-Token"] = token;
  const r = await fetch(path, { method: "POST", headers, body: JSON.stringify(body || {}),
                                credentials: "same-origin" });
  let data = {};
  try { data = await r.json(); } catch (e) { /* no body */ }
  return { status: r.status, data };
}

function act(seat, action, value) {
  results.set(seat, { ok: null, detail: "sending…" });
  render(seat);
  api("/api/action", { seat, action, value }).then(({ status, data }) => {
    if (status === 202) return;  // the outcome comes over the socket
    results.set(seat, { ok: false, detail: data.error || ("refused (" + status + ")") });
    render(seat);
  });
}

function toneOf(s) {
  if (!s.reachable) return "unreachable";
  return (s.summary && s.summary.tone) || "rest";
}

function ago(ms) {
  if (!ms) return "never";
  const s = Math.max(0, (Date.now() + skewMs - ms) / 1000);
  return s < 1 ? "just now" : s.toFixed(s < 10 ? 1 : 0) + " s ago";
}

function tile(s) {
  const m = s.summary || {};
  const i = s.index;
  const canAct = !!token;
  const active = m.active === "1";
  const banner = el("div", { class: "banner tone-" + toneOf(s), "data-state": s.state },
    s.incompatible ? "NO SUMMARY (station too old)" : s.state,
    s.reachable && m.cause ? el("span", { class: "cause" }, "— " + m.cause) : null);

  const lamps = el("div", { class: "row lamps" },
    ...[["tcp", "TCP"], ["udp", "UDP"], ["code", "Servo code"], ["gamein", "Game"]].map(([k, t]) =>
      el("span", { class: "lamp" + (s.reachable && m[k] === "1" ? " on" : "") }, t)));
  const causes = (m.causes || "").split(",").filter((c) => c);
  const body = el("div", { class: "body" },
    el("div", { class: "row" }, "Game: ", el("b", {}, m.game || "—"), " · Preset: ", el("b", {}, m.preset || "—")),
    lamps,
    causes.length && s.reachable ? el("div", { class: "row causes" }, ...causes.map((c) => el("span", {}, c))) : null);

  if (s.reachable && m.window) {
    const buttons = (m.buttons || []).map((b) => {
      const [name, caption] = [b.split(":")[0], b.split(":").slice(1).join(":")];
      return el("button", { disabled: !canAct, "data-button": m.window + "." + name, onclick: () => {
        if (/exit/i.test(name) && !confirm("This ends the station program on " + s.name + ". Go on?")) return;
        act(i, "button", m.window + "." + name);
      } }, caption);
    });
    body.append(el("div", { class: "window" }, el("b", {}, m.windowTitle || m.window),
      el("div", {}, m.windowText || ""), el("div", { class: "row" }, ...buttons)));
  }

  const controls = el("div", { class: "row" },
    el("button", { class: "stop", disabled: !canAct, "data-action": "estop",
                   onclick: () => act(i, "estop") }, "STOP"),
    el("button", { disabled: !canAct || !s.reachable || m.run !== "1", "data-action": active ? "stop" : "run",
                   onclick: () => act(i, active ? "stop" : "run") }, active ? "RUN | STOP: stop" : "RUN | STOP: run"),
    el("button", { disabled: !canAct || m.resetStop !== "1", "data-action": "reset",
                   onclick: () => act(i, "reset") }, "Reset Stop"));
  if (m.parked === "1") {
    controls.append(el("button", { disabled: !canAct, "data-action": "parked", onclick: () => {
      if (confirm("Is " + s.name + " standing parked on its bottom stops?")) act(i, "parked");
    } }, "Seat Is Parked"));
  }
  body.append(controls);
  const presets = m.presets || [];
  // A seat with too many presets for its summary sends the first ones and
  // says how many it left out; the page offers those it has.
  const cut = Number(m.presetsCut || 0);
  if (presets.length || cut) {
    const options = presets.map((p) => el("option", { value: p, selected: p === m.preset }, p));
    if (m.preset && !presets.includes(m.preset)) {
      options.unshift(el("option", { value: "", selected: true, disabled: true }, m.preset));
    }
    const sel = el("select", { disabled: !canAct || !s.reachable, "aria-label": "preset",
                               onchange: (e) => act(i, "preset", e.target.value) }, ...options);
    body.append(el("div", { class: "row" }, "Preset ", sel,
      cut ? el("span", { class: "cut", "data-cut": String(cut) },
               " " + cut + " more on the seat, not listed here") : null));
  }
  const r = results.get(i);
  const shown = r || (s.lastAction ? { ok: s.lastActionResult === "done" ? true :
                       s.lastActionResult === "failed" ? false : null,
                       detail: s.lastAction + ": " + s.lastActionResult } : null);
  if (shown) {
    body.append(el("div", { class: "result " + (shown.ok === true ? "done" : shown.ok === false ? "failed" : "") },
      shown.detail));
  }
  // A figure and its unit never part at a line's end.
  const fig = (label, k, unit) =>
    el("span", { class: "fig" }, label + " " + (m[k] && m[k] !== "-" ? m[k] + "\u00a0" + unit : "–"));
  body.append(el("div", { class: "figures" },
    fig("Cycle", "period", "ms"), fig("jitter p99", "jitter", "ms"), fig("work p99", "workP99", "µs"),
    el("span", { class: "fig" }, "Faults " + (m.faults || "0")), el("span", { class: "fig" }, "stops " + (m.stops || "0")),
    el("span", { class: "fig" }, "answered ",
      el("span", { class: "ago", "data-ms": String(s.lastAnswer || 0) }, ago(s.lastAnswer)))));

  return el("article", { class: "tile", id: "seat-" + i, "data-name": s.name },
    el("h2", {}, s.name), banner, body);
}

function render(i) {
  const s = seats.get(i);
  if (!s) return;
  const t = tile(s);
  const old = $("seat-" + i);
  if (old) old.replaceWith(t); else $("tiles").append(t);
}

function renderAll() {
  $("tiles").replaceChildren();
  for (const i of [...seats.keys()].sort((a, b) => a - b)) render(i);
}

function showReport(report) {
  const box = $("report");
  box.hidden = false;
  box.replaceChildren(el("b", {}, "STOP ALL"), ...report.sort((a, b) => a.seat - b.seat).map((r) =>
    el("div", { class: r.ok ? "ok" : "bad", "data-seat": String(r.seat) },
      r.name + ": " + (r.ok ? "stop confirmed" : "NOT confirmed — " + r.detail))));
}

function connect() {
  const ws = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/ws");
  socket = ws;
  ws.onopen = () => {
    if (token) ws.send(JSON.stringify({ token }));
    $("status").textContent = "connected";
  };
  ws.onmessage = (ev) => {
    const msg = JSON.parse(ev.data);
    if (msg.now) skewMs = msg.now - Date.now();
    if (msg.type === "seats") {
      seats.clear();
      for (const s of msg.seats) seats.set(s.index, s);
      renderAll();
    } else if (msg.type === "seat") {
      seats.set(msg.seat.index, msg.seat);
      render(msg.seat.index);
    } else if (msg.type === "action") {
      results.set(msg.seat, { ok: msg.ok, detail: msg.detail });
      render(msg.seat);
    } else if (msg.type === "stopall") {
      showReport(msg.report);
    } else if (msg.type === "expired") {
      token = null;
      showLogin("Session expired: log in again.");
    }
  };
  ws.onclose = () => {
    if (socket !== ws) return;
    $("status").textContent = "disconnected from the venue; retrying…";
    setTimeout(() => { if (socket === ws) connect(); }, 1000);
  };
}

function showLogin(message) {
  $("login").hidden = false;
  $("loginerror").textContent = message || "";
  $("stopall").hidden = true;
  $("logout").hidden = true;
  $("who").textContent = readOnly ? "read-only view" : "";
  renderAll();
}

function loggedIn(who) {
  $("login").hidden = true;
  $("stopall").hidden = false;
  $("logout").hidden = false;
  $("who").textContent = who;
  if (socket) { const old = socket; socket = null; old.close(); }
  connect();
}

async function start() {
  const r = await fetch("/api/session", { credentials: "same-origin" });
  const s = await r.json();
  readOnly = s.readOnlyView;
  if (s.loggedIn) {
    token = s.token;
    loggedIn(s.who);
  } else {
    showLogin();
    if (readOnly) connect();
  }
}

$("loginform").addEventListener("submit", async (e) => {
  e.preventDefault();
  const { status, data } = await api("/api/login", { password: $("password").value, name: $("name").value });
  $("password").value = "";
  if (status === 200) {
    token = data.token;
    loggedIn(data.who);
  } else {
    $("loginerror").textContent = data.error || ("refused (" + status + ")");
  }
});
$("logout").addEventListener("click", async () => {
  await api("/api/logout");
  token = null;
  if (socket) { const old = socket; socket = null; old.close(); }
  showLogin();
  if (readOnly) connect();
});
$("stopall").addEventListener("click", () => {
  $("report").hidden = false;
  $("report").replaceChildren(el("b", {}, "STOP ALL"), " sent; waiting for every seat to confirm…");
  api("/api/action", { action: "stopall" }).then(({ status, data }) => {
    if (status !== 202) $("report").append(el("div", { class: "bad" }, data.error || "refused"));
  });
});
setInterval(() => {
  for (const a of document.querySelectorAll(".ago")) a.textContent = ago(Number(a.dataset.ms));
}, 250);
start();
