// The dashboard: the live table from the server's event stream, the current alarms, the chart
// (history from the data logs plus live readings), the journal in pages and the bus health;
// with control on and after a login, the buttons and forms that change the monitor.
"use strict";

const TEXT = {
    en : {
        alarms : "Current alarms",
        sensors : "Sensors",
        name : "Name",
        id : "ROM",
        value : "Value",
        limits : "Limits",
        state : "State",
        age : "Last good reading",
        failures : "Failures (hour)",
        noSensors : "No sensors are monitored.",
        chart : "Chart",
        hour : "Hour",
        day : "Day",
        week : "Week",
        from : "From",
        to : "To",
        show : "Show",
        journal : "Journal",
        time : "Time",
        event : "Event",
        details : "Details",
        newer : "Newer",
        older : "Older",
        health : "Bus health",
        reads : "Reads",
        crc : "CRC errors",
        retries : "Retries",
        absent : "Absent",
        lastGood : "Last good",
        live : "Live",
        lost : "Connection lost, reconnecting…",
        normal : "Normal",
        high : "Above the high limit",
        low : "Below the low limit",
        error : "No reading",
        off : "Off",
        running : "Monitoring",
        stopped : "Stopped",
        paused : "Paused",
        offline : "Offline",
        on : "on",
        offState : "off",
        unknown : "unknown",
        switchWord : "Switch",
        bit : "bit",
        never : "never",
        ago : "{0} ago",
        page : "Page {0} of {1}",
        bus :
            "{0} cycles, {1} shorts, {2} presence failures, {3} adapter errors; last cycle {4} ms",
        loading : "Loading…",
        noData : "No logged readings in this period.",
        chartFailed : "The history cannot be loaded.",
        s : "s",
        min : "min",
        h : "h",
        d : "d",
        control : "Control",
        password : "Password",
        logIn : "Log in",
        logOut : "Log out",
        start : "Start monitoring",
        stop : "Stop monitoring",
        mute : "Mute",
        sensor : "Sensor",
        highLimit : "High limit",
        lowLimit : "Low limit",
        save : "Save",
        loggedIn : "Logged in.",
        loggedOut : "Logged out.",
        wrongPassword : "Wrong password.",
        lockedOut : "Too many failed logins; try again in a few minutes.",
        sessionEnded : "The session has ended; log in again.",
        sent : "Sent: {0}.",
        saved : "{0}: limits {1} … {2} read back from the sensor.",
        rounded : "The sensor keeps whole degrees Celsius: the limits were rounded.",
        renamed : "{0}: saved.",
        turn : "Turn {0} {1}",
        failed : "Not done: {0}",
    },
    ru : {
        alarms : "Текущие тревоги",
        sensors : "Датчики",
        name : "Имя",
        id : "ROM",
        value : "Значение",
        limits : "Пределы",
        state : "Состояние",
        age : "Последнее чтение",
        failures : "Сбои (час)",
        noSensors : "Нет опрашиваемых датчиков.",
        chart : "График",
        hour : "Час",
        day : "Сутки",
        week : "Неделя",
        from : "С",
        to : "По",
        show : "Показать",
        journal : "Журнал",
        time : "Время",
        event : "Событие",
        details : "Подробности",
        newer : "Новее",
        older : "Старее",
        health : "Состояние шины",
        reads : "Чтений",
        crc : "Ошибки CRC",
        retries : "Повторы",
        absent : "Отсутствовал",
        lastGood : "Последнее удачное",
        live : "На связи",
        lost : "Связь потеряна, переподключение…",
        normal : "Норма",
        high : "Выше верхнего предела",
        low : "Ниже нижнего предела",
        error : "Нет показаний",
        off : "Выключен",
        running : "Опрос идёт",
        stopped : "Остановлен",
        paused : "Пауза",
        offline : "Не в сети",
        on : "вкл",
        offState : "выкл",
        unknown : "неизвестно",
        switchWord : "Ключ",
        bit : "бит",
        never : "никогда",
        ago : "{0} назад",
        page : "Страница {0} из {1}",
        bus :
            "Циклов: {0}, замыканий: {1}, нет присутствия: {2}, ошибок адаптера: {3}; последний цикл {4} мс",
        loading : "Загрузка…",
        noData : "За этот период в журналах данных нет показаний.",
        chartFailed : "История не загружается.",
        s : "с",
        min : "мин",
        h : "ч",
        d : "дн",
        control : "Управление",
        password : "Пароль",
        logIn : "Войти",
        logOut : "Выйти",
        start : "Начать опрос",
        stop : "Остановить опрос",
        mute : "Без звука",
        sensor : "Датчик",
        highLimit : "Верхний предел",
        lowLimit : "Нижний предел",
        save : "Сохранить",
        loggedIn : "Вход выполнен.",
        loggedOut : "Выход выполнен.",
        wrongPassword : "Неверный пароль.",
        lockedOut : "Слишком много неудачных попыток; повторите через несколько минут.",
        sessionEnded : "Сеанс завершён; войдите снова.",
        sent : "Отправлено: {0}.",
        saved : "{0}: пределы {1} … {2} прочитаны из датчика.",
        rounded : "Датчик хранит целые градусы Цельсия: пределы округлены.",
        renamed : "{0}: сохранено.",
        turn : "{1}: {0}",
        failed : "Не выполнено: {0}",
    },
};
const LANG = document.documentElement.lang === "ru" ? "ru" : "en";
const T = TEXT[LANG];
const ICON = { normal: "✓", high: "▲", low: "▼", error: "⚠", off: "○" };
const JOURNAL_PAGE = 20;

const $ = (sel) => document.querySelector(sel);
const el = (tag, text, cls) => {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (cls) e.className = cls;
  return e;
};
const fmt = (s, ...args) => s.replace(/\{(\d)\}/g, (_, i) => String(args[i]));

let latest = null;      // the last sensors message
let journalPage = 0;
let chart = null;
let chartSeries = [];   // ids of the chart's lines
let chartRange = "hour";
let csrf = null; // the session's token while logged in

function translatePage() {
  for (const e of document.querySelectorAll("[data-t]")) e.textContent = T[e.dataset.t];
  document.title = "Vantrel";
}

function number(v, digits = 2) {
  return v === null || v === undefined ? "—" : v.toLocaleString(LANG, {
    minimumFractionDigits: 0, maximumFractionDigits: digits });
}

function duration(seconds) {
  if (seconds < 90) return Math.round(seconds) + " " + T.s;
  if (seconds < 5400) return Math.round(seconds / 60) + " " + T.min;
  if (seconds < 172800) return Math.round(seconds / 3600) + " " + T.h;
  return Math.round(seconds / 86400) + " " + T.d;
}

function alarmBadge(state) {
  const span = el("span", undefined, "alarm " + state);
  span.append(el("span", ICON[state] || "?"), el("span", T[state] || state));
  span.firstChild.setAttribute("aria-hidden", "true");
  return span;
}

function cell(row, label, content, cls) {
  const td = el("td", undefined, cls);
  td.dataset.label = label;
  if (content instanceof Node) td.append(content); else td.textContent = content;
  row.append(td);
}

function ageText(lastGood) {
  if (!lastGood) return T.never;
  return fmt(T.ago, duration(Math.max(0, (Date.now() - Date.parse(lastGood)) / 1000)));
}

function renderSensors() {
  const s = latest;
  if (!s || !s.sensors) return;
  const unit = "°" + (s.scale === "K" ? "" : s.scale);
  $("#state").textContent = T[s.state] || s.state;
  const body = $("#sensors tbody");
  body.replaceChildren();
  for (const x of s.sensors) {
    const tr = el("tr");
    tr.dataset.id = x.id;
    cell(tr, T.name, x.name);
    cell(tr, T.id, x.id, "num");
    cell(tr, T.value, x.value === null ? x.status : number(x.value) + " " + unit, "num value");
    cell(tr, T.limits, x.high === null ? "—" : number(x.low) + " … " + number(x.high), "num");
    cell(tr, T.state, alarmBadge(x.alarm));
    cell(tr, T.age, ageText(x.last_good), "age");
    cell(tr, T.failures, number(x.failure_rate_hour * 100, 1) + " %", "num");
    body.append(tr);
  }
  $("#no-sensors").hidden = s.sensors.length > 0;
  const alarms = $("#alarm-list");
  alarms.replaceChildren();
  for (const x of s.alarms) {
    const li = el("li");
    li.append(alarmBadge(x.alarm), " " + x.name + " (" + x.id + "): " +
      (x.value === null ? x.status : number(x.value) + " " + unit));
    alarms.append(li);
  }
  $("#alarms").hidden = s.alarms.length === 0;
  const outputs = $("#outputs");
  outputs.replaceChildren();
  for (const w of s.switches)
    outputs.append(el("li", T.switchWord + " " + w.name + ": " +
      (w.on === null ? T.unknown : w.on ? T.on : T.offState)));
  for (const b of s.port_bits)
    outputs.append(el("li", b.port + " " + T.bit + " " + b.bit + ": " + (b.on ? T.on : T.offState)));
  renderControls();
  addLivePoint(s);
}

// ---- control ----

function note(text) { $("#control-note").textContent = text; }

async function post(url, body) {
    const headers = {"Content-Type" : "application/json"};
    if (csrf)
        headers["X-CSRF-Token"] = csrf;
    const r = await fetch(url, {method : "POST", headers, body : JSON.stringify(body)});
    let data = {};
    try {
        data = await r.json();
    } catch (e) { /* no body */
    }
    if (r.status === 401 && url !== "api/v1/login") {
        csrf = null;
        showControls();
        note(T.sessionEnded);
    }
    return {ok : r.ok, status : r.status, data};
}

function showControls() {
    $("#login").hidden = csrf !== null;
    $("#controls").hidden = csrf === null;
    renderControls();
}

// The switches' toggles and the sensor editor's choices follow the live table.
function renderControls() {
    if (csrf === null || !latest)
        return;
    const box = $("#switch-controls");
    box.replaceChildren();
    for (const w of latest.switches) {
        const b = el("button", fmt(T.turn, w.on ? T.offState : T.on, w.name));
        b.type = "button";
        b.setAttribute("aria-pressed", w.on ? "true" : "false");
        b.addEventListener("click", async () => {
            const r = await post("api/v1/switch", {id : w.id, on : !w.on});
            note(r.ok ? fmt(T.sent, b.textContent) : fmt(T.failed, r.data.error || r.status));
        });
        box.append(b);
    }
    const select = $("#edit-id");
    const ids = latest.sensors.map((x) => x.id).join();
    if (select.dataset.ids !== ids) {
        const chosen = select.value;
        select.replaceChildren(...latest.sensors.map((x) => {
            const o = el("option", x.name + " (" + x.id + ")");
            o.value = x.id;
            return o;
        }));
        select.dataset.ids = ids;
        if (chosen)
            select.value = chosen;
        fillEditor();
    }
}

function fillEditor() {
    const x = latest && latest.sensors.find((y) => y.id === $("#edit-id").value);
    if (!x)
        return;
    $("#edit-name").value = x.name;
    $("#edit-high").value = x.high === null ? "" : x.high;
    $("#edit-low").value = x.low === null ? "" : x.low;
}

async function loadSession() {
    try {
        const s = await getJson("api/v1/session");
        $("#control").hidden = !s.control;
        csrf = s.csrf;
        showControls();
    } catch (e) { /* control stays hidden */
    }
}

function setUpControls() {
    $("#login").addEventListener("submit", async (e) => {
        e.preventDefault();
        const r = await post("api/v1/login", {password : $("#password").value});
        $("#password").value = "";
        if (r.ok) {
            csrf = r.data.csrf;
            showControls();
            note(T.loggedIn);
            $("#controls button").focus();
        } else {
            note(r.status === 429   ? T.lockedOut
                 : r.status === 401 ? T.wrongPassword
                                    : fmt(T.failed, r.data.error || r.status));
        }
    });
    $("#logout").addEventListener("click", async () => {
        await post("api/v1/logout", {});
        csrf = null;
        showControls();
        note(T.loggedOut);
        $("#password").focus();
    });
    for (const b of document.querySelectorAll("[data-action]"))
        b.addEventListener("click", async () => {
            const r = await post("api/v1/monitor", {action : b.dataset.action});
            note(r.ok ? fmt(T.sent, b.textContent) : fmt(T.failed, r.data.error || r.status));
        });
    $("#edit-id").addEventListener("change", fillEditor);
    $("#edit").addEventListener("submit", async (e) => {
        e.preventDefault();
        const body = {id : $("#edit-id").value, name : $("#edit-name").value};
        const high = $("#edit-high").value, low = $("#edit-low").value;
        if (high !== "" || low !== "") {
            body.high = Number(high);
            body.low = Number(low);
        }
        const r = await post("api/v1/sensor", body);
        if (!r.ok) {
            note(fmt(T.failed, r.data.error || r.status));
            return;
        }
        const d = r.data;
        note(d.high === undefined ? fmt(T.renamed, d.name)
                                  : fmt(T.saved, d.name, number(d.low), number(d.high)) +
                                        (d.rounded ? " " + T.rounded : ""));
    });
}

function refreshAges() {
  if (!latest) return;
  for (const x of latest.sensors) {
    const row = document.querySelector(`#sensors tr[data-id="${x.id}"] .age`);
    if (row) row.textContent = ageText(x.last_good);
  }
}

// The event stream: a lost connection is shown and opened again by itself.
function connect() {
  const link = $("#link");
  const source = new EventSource("api/v1/events");
  source.addEventListener("open", () => {
    link.textContent = T.live;
    link.classList.remove("lost");
  });
  source.addEventListener("sensors", (e) => {
    latest = JSON.parse(e.data);
    renderSensors();
  });
  source.addEventListener("journal", () => {
    if (journalPage === 0) loadJournal();
  });
  source.addEventListener("error", () => {
    link.textContent = T.lost;
    link.classList.add("lost");
    // The browser retries by itself unless the server refused; then this page does.
    if (source.readyState === EventSource.CLOSED) setTimeout(connect, 3000);
  });
}

async function getJson(url) {
  const r = await fetch(url, { cache: "no-store" });
  if (!r.ok) throw new Error(r.status + " " + url);
  return r.json();
}

async function loadJournal() {
  try {
    const j = await getJson(`api/v1/journal?page=${journalPage}&size=${JOURNAL_PAGE}`);
    const body = $("#journal tbody");
    body.replaceChildren();
    for (const e of j.entries) {
      const tr = el("tr");
      cell(tr, T.time, e.time ? new Date(e.time).toLocaleString(LANG) : e.date, "num");
      cell(tr, T.event, e.event);
      cell(tr, T.details, e.extra);
      body.append(tr);
    }
    const pages = Math.max(1, Math.ceil(j.total / JOURNAL_PAGE));
    $("#page").textContent = fmt(T.page, journalPage + 1, pages);
    $("#newer").disabled = journalPage === 0;
    $("#older").disabled = journalPage + 1 >= pages;
  } catch (err) {
    $("#page").textContent = String(err.message);
  }
}

async function loadHealth() {
  try {
    const h = await getJson("api/v1/health");
    const b = h.bus;
    $("#bus").textContent = fmt(T.bus, b.cycles, b.shorts, b.presence_failures,
      b.adapter_errors, b.cycle_ms);
    const body = $("#health tbody");
    body.replaceChildren();
    for (const x of h.sensors) {
      const tr = el("tr");
      cell(tr, T.name, x.name || x.id);
      cell(tr, T.reads, x.reads, "num");
      cell(tr, T.crc, x.crc_failures, "num");
      cell(tr, T.retries, x.retries, "num");
      cell(tr, T.absent, x.absent, "num");
      const rate = el("span", number(x.failure_rate_hour * 100, 1) + " %" + (x.warning ? " ⚠" : ""));
      cell(tr, T.failures, rate, "num");
      cell(tr, T.lastGood, x.last_good ? new Date(x.last_good).toLocaleString(LANG) : T.never);
      body.append(tr);
    }
  } catch (err) {
    $("#bus").textContent = String(err.message);
  }
}

// ---- chart ----

const COLOURS = ["#d1495b", "#00798c", "#edae49", "#30638e", "#66a182", "#8d6a9f", "#e07a5f",
                 "#3d405b"];

function chartWidth() { return Math.max(280, $("#chart").clientWidth); }

function drawChart(history) {
  const unit = "°" + (history.scale === "K" ? "" : history.scale);
  const step = history.step_s;
  const from = Date.parse(history.from) / 1000;
  const xs = Array.from({ length: history.points }, (_, i) => from + (i + 0.5) * step);
  const data = [xs];
  const series = [{}];
  chartSeries = [];
  history.series.forEach((s, i) => {
    const colour = COLOURS[i % COLOURS.length];
    chartSeries.push(s.id);
    data.push(s.max, s.min);
    series.push({ label: s.name + " max", stroke: colour, width: 1.5, spanGaps: false,
                  value: (u, v) => v === null ? "—" : number(v) + " " + unit });
    series.push({ label: s.name + " min", stroke: colour, dash: [4, 3], width: 1,
                  spanGaps: false, value: (u, v) => v === null ? "—" : number(v) + " " + unit });
  });
  if (chart) chart.destroy();
  const dark = matchMedia("(prefers-color-scheme: dark)").matches;
  const grid = { stroke: dark ? "#333" : "#e5e5e5" };
  const axis = { stroke: dark ? "#ccc" : "#333", grid, ticks: grid };
  const limitLines = (u) => {
    const ctx = u.ctx;
    ctx.save();
    ctx.setLineDash([6, 4]);
    for (const s of history.series) {
      for (const [v, c] of [[s.high, "#b3261e"], [s.low, "#0b57d0"]]) {
        if (v === null || v === undefined) continue;
        const y = u.valToPos(v, "y", true);
        if (y < u.bbox.top || y > u.bbox.top + u.bbox.height) continue;
        ctx.strokeStyle = c;
        ctx.beginPath();
        ctx.moveTo(u.bbox.left, y);
        ctx.lineTo(u.bbox.left + u.bbox.width, y);
        ctx.stroke();
      }
    }
    ctx.restore();
  };
  chart = new uPlot({
    width: chartWidth(), height: 300, series,
    axes: [axis, Object.assign({ label: unit }, axis)],
    scales: { x: { time: true } },
    hooks: { draw: [limitLines] },
  }, data, $("#chart"));
  $("#chart-note").textContent = history.series.length ? "" : T.noData;
}

async function loadHistory(query) {
  $("#chart-note").textContent = T.loading;
  for (const b of document.querySelectorAll("[data-range]"))
    b.setAttribute("aria-pressed", String(query === "range=" + b.dataset.range));
  try {
    drawChart(await getJson(`api/v1/history?${query}&points=${Math.round(chartWidth())}`));
  } catch (err) {
    $("#chart-note").textContent = T.chartFailed + " " + err.message;
  }
}

// A live reading extends the chart when it shows the recent past.
function addLivePoint(s) {
  if (!chart || chartRange === "custom") return;
  const t = Date.parse(s.time) / 1000;
  const xs = chart.data[0];
  if (!xs.length || t <= xs[xs.length - 1]) return;
  const data = chart.data.map((col) => col.slice());
  data[0].push(t);
  chartSeries.forEach((id, i) => {
    const x = s.sensors.find((y) => y.id === id);
    const v = x ? x.value : null;
    data[1 + 2 * i].push(v);
    data[2 + 2 * i].push(v);
  });
  chart.setData(data);
}

function setUp() {
  translatePage();
  for (const b of document.querySelectorAll("[data-range]"))
    b.addEventListener("click", () => {
      chartRange = b.dataset.range;
      loadHistory("range=" + chartRange);
    });
  $("#show-range").addEventListener("click", () => {
    const from = $("#from").value, to = $("#to").value;
    if (!from || !to) return;
    chartRange = "custom";
    loadHistory(`from=${encodeURIComponent(new Date(from).toISOString())}` +
                `&to=${encodeURIComponent(new Date(to).toISOString())}`);
  });
  $("#newer").addEventListener("click", () => { journalPage = Math.max(0, journalPage - 1); loadJournal(); });
  $("#older").addEventListener("click", () => { journalPage += 1; loadJournal(); });
  addEventListener("resize", () => { if (chart) chart.setSize({ width: chartWidth(), height: 300 }); });
  setUpControls();
  loadSession();
  connect();
  loadJournal();
  loadHealth();
  loadHistory("range=hour");
  setInterval(refreshAges, 1000);
  setInterval(loadHealth, 30000);
}

setUp();
