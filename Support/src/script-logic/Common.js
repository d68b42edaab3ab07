// Run first in every document's script context, before the document's own
// scripts. What is defined here is shared by all of them: the colour
// arrays, the util object, the rest of app, and the standard form functions
// that format, filter, validate and calculate field values.
//
// Everything here works on the global "event" that the form events publish
// and on the document members of the global prototype (getField and its
// kin, written natively). Nothing reaches files, the network or processes.
var orloCommon = { version: 1 };

// --- Limits ---------------------------------------------------------------

// Widths and precisions a format may ask for; larger ones are cut, so that
// a hostile format cannot make a string of any length.
var ORLO_MAX_WIDTH = 1024;
var ORLO_MAX_DECIMALS = 20;
// Number texts longer than this are not numbers.
var ORLO_MAX_NUMBER_TEXT = 1024;

// --- Colours --------------------------------------------------------------

var color = {
  transparent: ["T"],
  black: ["G", 0],
  white: ["G", 1],
  red: ["RGB", 1, 0, 0],
  green: ["RGB", 0, 1, 0],
  blue: ["RGB", 0, 0, 1],
  cyan: ["CMYK", 1, 0, 0, 0],
  magenta: ["CMYK", 0, 1, 0, 0],
  yellow: ["CMYK", 0, 0, 1, 0],
  dkGray: ["G", 0.25],
  gray: ["G", 0.5],
  ltGray: ["G", 0.75]
};

// A colour array as [r, g, b] in 0..1; null for transparent or a bad array.
function orloColorToRGB(c) {
  if (!c || typeof c.length !== "number" || c.length < 1) return null;
  var space = String(c[0]);
  function at(i) {
    var v = Number(c[i]);
    if (!isFinite(v)) v = 0;
    return Math.max(0, Math.min(1, v));
  }
  if (space === "G") return [at(1), at(1), at(1)];
  if (space === "RGB") return [at(1), at(2), at(3)];
  if (space === "CMYK") {
    var k = at(4);
    return [(1 - at(1)) * (1 - k), (1 - at(2)) * (1 - k), (1 - at(3)) * (1 - k)];
  }
  return null;
}

color.equal = function (c1, c2) {
  var a = orloColorToRGB(c1), b = orloColorToRGB(c2);
  if (!a || !b) return !a && !b && c1 && c2 && String(c1[0]) === "T" && String(c2[0]) === "T";
  for (var i = 0; i < 3; i++)
    if (Math.abs(a[i] - b[i]) > 1e-6) return false;
  return true;
};

// --- Numbers --------------------------------------------------------------

// The separators of the number formats' sepStyle 0 to 4.
var ORLO_SEP_STYLES = [
  { group: ",", decimal: "." },
  { group: "", decimal: "." },
  { group: ".", decimal: "," },
  { group: "", decimal: "," },
  { group: "'", decimal: "." }
];

function orloSepStyle(sepStyle) {
  var i = Math.floor(Number(sepStyle));
  return ORLO_SEP_STYLES[i >= 0 && i < ORLO_SEP_STYLES.length ? i : 0];
}

function orloClampInt(n, low, high) {
  n = Math.floor(Number(n));
  if (!isFinite(n)) return low;
  return Math.max(low, Math.min(high, n));
}

// The number a value stands for: a finite number, or the text of one (a
// decimal comma is read as a point); null otherwise.
function AFMakeNumber(value) {
  if (typeof value === "number") return isFinite(value) ? value : null;
  if (value === null || value === undefined || typeof value === "object" || typeof value === "function") return null;
  var s = String(value);
  if (s.length > ORLO_MAX_NUMBER_TEXT) return null;
  s = s.replace(/^\s+|\s+$/g, "").replace(",", ".");
  if (!/^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$/.test(s)) return null;
  var n = Number(s);
  return isFinite(n) ? n : null;
}

// The absolute value of n with nDec decimals and the separators of style.
function orloFormatAbs(n, nDec, style) {
  var text = Math.abs(n).toFixed(nDec);
  // toFixed gives exponent notation from 1e21 on: left as it is.
  if (/e/.test(text)) return text;
  var point = text.indexOf(".");
  var whole = point < 0 ? text : text.substring(0, point);
  var fraction = point < 0 ? "" : text.substring(point + 1);
  if (style.group) {
    var grouped = "";
    while (whole.length > 3) {
      grouped = style.group + whole.substring(whole.length - 3) + grouped;
      whole = whole.substring(0, whole.length - 3);
    }
    whole += grouped;
  }
  return fraction ? whole + style.decimal + fraction : whole;
}

// The full value the field will hold once the keystroke in event is taken.
function AFMergeChange(ev) {
  var value = ev.value === undefined || ev.value === null ? "" : String(ev.value);
  if (ev.willCommit) return value;
  var change = ev.change === undefined || ev.change === null ? "" : String(ev.change);
  var start = orloClampInt(ev.selStart, 0, value.length);
  var end = orloClampInt(ev.selEnd, start, value.length);
  return value.substring(0, start) + change + value.substring(end);
}

function orloFieldName() {
  try {
    if (event.target && event.target.name !== undefined) return String(event.target.name);
  } catch (e) {
  }
  return "";
}

function orloRefuse(message) {
  event.rc = false;
  app.alert(message);
}

function orloFormatMismatch() {
  orloRefuse("The value entered does not match the format of the field [ " + orloFieldName() + " ]");
}

// Sets the field's text colour where the field has one.
function orloSetTextColor(c) {
  try {
    if (event.target) event.target.textColor = c;
  } catch (e) {
  }
}

function AFNumber_Format(nDec, sepStyle, negStyle, currStyle, strCurrency, bCurrencyPrepend) {
  if (event.value === "" || event.value === undefined || event.value === null) return;
  var n = AFMakeNumber(event.value);
  if (n === null) return;
  nDec = orloClampInt(nDec, 0, ORLO_MAX_DECIMALS);
  negStyle = orloClampInt(negStyle, 0, 3);
  var currency = strCurrency === undefined || strCurrency === null ? "" : String(strCurrency);
  var text = orloFormatAbs(n, nDec, orloSepStyle(sepStyle));
  // A value that rounds to zero shows no sign.
  var negative = n < 0 && Number(Math.abs(n).toFixed(nDec)) !== 0;
  text = bCurrencyPrepend === false ? text + currency : currency + text;
  if (negative) {
    if (negStyle === 2 || negStyle === 3) text = "(" + text + ")";
    else if (negStyle === 0) text = "-" + text;
  }
  if (negStyle === 1 || negStyle === 3) orloSetTextColor(negative ? color.red : color.black);
  event.value = text;
}

function orloNumberPattern(decimal, whole) {
  var d = decimal === "," ? "," : "\\.";
  return whole ? new RegExp("^[+-]?([0-9]+" + d + "?[0-9]*|" + d + "[0-9]+)$")
               : new RegExp("^[+-]?[0-9]*" + d + "?[0-9]*$");
}

function AFNumber_Keystroke(nDec, sepStyle, negStyle, currStyle, strCurrency, bCurrencyPrepend) {
  var decimal = orloSepStyle(sepStyle).decimal;
  var value = AFMergeChange(event);
  if (value === "") return;
  if (value.length > ORLO_MAX_NUMBER_TEXT) {
    event.rc = false;
    return;
  }
  if (event.willCommit) {
    // The point is taken in place of a decimal comma, as AFMakeNumber reads it.
    if (!orloNumberPattern(decimal, true).test(value) && !orloNumberPattern(".", true).test(value))
      orloFormatMismatch();
    return;
  }
  if (!orloNumberPattern(decimal, false).test(value) && !orloNumberPattern(".", false).test(value)) event.rc = false;
}

function AFPercent_Format(nDec, sepStyle, bPercentPrepend) {
  if (event.value === "" || event.value === undefined || event.value === null) return;
  var n = AFMakeNumber(event.value);
  if (n === null) return;
  nDec = orloClampInt(nDec, 0, ORLO_MAX_DECIMALS);
  var scaled = n * 100;
  // Too large to show once scaled: kept as typed rather than as "Infinity".
  if (!isFinite(scaled)) return;
  var text = orloFormatAbs(scaled, nDec, orloSepStyle(sepStyle));
  if (scaled < 0 && Number(Math.abs(scaled).toFixed(nDec)) !== 0) text = "-" + text;
  event.value = bPercentPrepend === true ? "%" + text : text + "%";
}

function AFPercent_Keystroke(nDec, sepStyle) {
  AFNumber_Keystroke(nDec, sepStyle, 0, 0, "", true);
}

// --- Dates ----------------------------------------------------------------

var ORLO_MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September",
                   "October", "November", "December"];
var ORLO_DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

// The formats of AFDate_Format's and AFTime_Format's indices.
var ORLO_DATE_FORMATS = ["m/d", "m/d/yy", "mm/dd/yy", "mm/yy", "d-mmm", "d-mmm-yy", "dd-mmm-yy", "yy-mm-dd",
                         "mmm-yy", "mmmm-yy", "mmm d, yyyy", "mmmm d, yyyy", "m/d/yy h:MM tt", "m/d/yy HH:MM"];
var ORLO_TIME_FORMATS = ["HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"];

// Date and time format tokens, the longer of two that start alike first.
var ORLO_DATE_TOKENS = ["mmmm", "mmm", "mm", "m", "dddd", "ddd", "dd", "d", "yyyy", "yy", "HH", "H", "hh", "h",
                        "MM", "M", "ss", "s", "tt", "t"];

// A format as a list of tokens and literal characters ("\" quotes one).
function orloDateTokens(format) {
  format = String(format);
  if (format.length > ORLO_MAX_WIDTH) format = format.substring(0, ORLO_MAX_WIDTH);
  var out = [];
  for (var i = 0; i < format.length;) {
    if (format.charAt(i) === "\\" && i + 1 < format.length) {
      out.push({ literal: format.charAt(i + 1) });
      i += 2;
      continue;
    }
    var token = null;
    for (var t = 0; t < ORLO_DATE_TOKENS.length; t++) {
      if (format.substr(i, ORLO_DATE_TOKENS[t].length) === ORLO_DATE_TOKENS[t]) {
        token = ORLO_DATE_TOKENS[t];
        break;
      }
    }
    if (token) {
      out.push({ token: token });
      i += token.length;
    } else {
      out.push({ literal: format.charAt(i) });
      i += 1;
    }
  }
  return out;
}

function orloPad(n, width) {
  var s = String(Math.abs(n));
  while (s.length < width) s = "0" + s;
  return n < 0 ? "-" + s : s;
}

function orloIsDate(d) {
  return d instanceof Date && isFinite(d.getTime());
}

// Numeric formats of util.printd.
var ORLO_PRINTD_NUMBERED = ["D:yyyymmddHHMMss", "yyyy.mm.dd HH:MM:ss", "m/d/yy h:MM:ss tt"];

function orloPrintDate(format, d) {
  if (!orloIsDate(d)) return "";
  if (typeof format === "number") format = ORLO_PRINTD_NUMBERED[orloClampInt(format, 0, 2)];
  var tokens = orloDateTokens(format);
  var hours = d.getHours();
  var out = "";
  for (var i = 0; i < tokens.length; i++) {
    var t = tokens[i];
    if (t.literal !== undefined) {
      out += t.literal;
      continue;
    }
    switch (t.token) {
      case "mmmm": out += ORLO_MONTHS[d.getMonth()]; break;
      case "mmm": out += ORLO_MONTHS[d.getMonth()].substring(0, 3); break;
      case "mm": out += orloPad(d.getMonth() + 1, 2); break;
      case "m": out += String(d.getMonth() + 1); break;
      case "dddd": out += ORLO_DAYS[d.getDay()]; break;
      case "ddd": out += ORLO_DAYS[d.getDay()].substring(0, 3); break;
      case "dd": out += orloPad(d.getDate(), 2); break;
      case "d": out += String(d.getDate()); break;
      case "yyyy": out += orloPad(d.getFullYear(), 4); break;
      case "yy": out += orloPad(((d.getFullYear() % 100) + 100) % 100, 2); break;
      case "HH": out += orloPad(hours, 2); break;
      case "H": out += String(hours); break;
      case "hh": out += orloPad(hours % 12 === 0 ? 12 : hours % 12, 2); break;
      case "h": out += String(hours % 12 === 0 ? 12 : hours % 12); break;
      case "MM": out += orloPad(d.getMinutes(), 2); break;
      case "M": out += String(d.getMinutes()); break;
      case "ss": out += orloPad(d.getSeconds(), 2); break;
      case "s": out += String(d.getSeconds()); break;
      case "tt": out += hours < 12 ? "am" : "pm"; break;
      case "t": out += hours < 12 ? "a" : "p"; break;
    }
  }
  return out;
}

function orloDaysInMonth(year, month) {
  return [31, (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31,
          30, 31][month - 1];
}

// Whether the token at index i is followed by something other than another
// number, so that a number read there may run on.
function orloEndsNumber(tokens, i) {
  var next = tokens[i + 1];
  return !next || next.literal !== undefined || /^(mmmm|mmm|dddd|ddd|tt|t)$/.test(next.token);
}

// The date a text gives in a format, or null: every part must be there and
// exist (no 31 February); separators match any separator.
function AFParseDateEx(cString, cFormat) {
  if (cString === undefined || cString === null) return null;
  var s = String(cString).replace(/^\s+|\s+$/g, "");
  if (s === "" || s.length > ORLO_MAX_WIDTH) return null;
  var tokens = orloDateTokens(cFormat);
  var now = new Date();
  var year = null, month = null, day = null, hour = 0, minute = 0, second = 0, pm = null;
  var pos = 0;
  function digits(max) {
    var start = pos;
    while (pos < s.length && pos - start < max && s.charAt(pos) >= "0" && s.charAt(pos) <= "9") pos++;
    return pos > start ? Number(s.substring(start, pos)) : null;
  }
  function name(list) {
    var rest = s.substring(pos).toLowerCase();
    for (var i = 0; i < list.length; i++) {
      var full = list[i].toLowerCase();
      if (rest.indexOf(full) === 0) {
        pos += full.length;
        return i;
      }
    }
    for (var j = 0; j < list.length; j++) {
      if (rest.indexOf(list[j].substring(0, 3).toLowerCase()) === 0) {
        pos += 3;
        return j;
      }
    }
    return null;
  }
  for (var i = 0; i < tokens.length; i++) {
    var t = tokens[i];
    if (t.literal !== undefined) {
      var c = t.literal;
      if (/\s/.test(c)) {
        while (pos < s.length && /\s/.test(s.charAt(pos))) pos++;
      } else if (/[A-Za-z0-9]/.test(c)) {
        if (s.charAt(pos) !== c) return null;
        pos++;
      } else {
        if (pos >= s.length || /[A-Za-z0-9\s]/.test(s.charAt(pos))) return null;
        pos++;
      }
      continue;
    }
    var v;
    switch (t.token) {
      case "mmmm": case "mmm":
        v = name(ORLO_MONTHS);
        if (v === null) return null;
        month = v + 1;
        break;
      case "mm": case "m":
        month = digits(2);
        if (month === null) return null;
        break;
      case "dddd": case "ddd":
        if (name(ORLO_DAYS) === null) return null;
        break;
      case "dd": case "d":
        day = digits(2);
        if (day === null) return null;
        break;
      case "yyyy": case "yy":
        // A year may be typed with two digits or four, whatever the format
        // shows; four are read only where no number follows straight after.
        var start = pos;
        v = digits(t.token === "yyyy" || orloEndsNumber(tokens, i) ? 4 : 2);
        if (v === null) return null;
        year = pos - start <= 2 ? (v < 50 ? 2000 + v : 1900 + v) : v;
        break;
      case "HH": case "H":
        hour = digits(2);
        if (hour === null) return null;
        break;
      case "hh": case "h":
        hour = digits(2);
        if (hour === null) return null;
        break;
      case "MM": case "M":
        minute = digits(2);
        if (minute === null) return null;
        break;
      case "ss": case "s":
        second = digits(2);
        if (second === null) return null;
        break;
      case "tt": case "t":
        var rest = s.substring(pos).toLowerCase();
        // A time without its am or pm is read on the 24-hour clock.
        if (rest === "") break;
        if (/^(am|a\.m\.|a)/.test(rest)) pm = false;
        else if (/^(pm|p\.m\.|p)/.test(rest)) pm = true;
        else return null;
        pos += /^(am|pm|a\.m\.|p\.m\.|a|p)/.exec(rest)[0].length;
        break;
    }
  }
  while (pos < s.length && /\s/.test(s.charAt(pos))) pos++;
  if (pos !== s.length) return null;
  if (year === null) year = now.getFullYear();
  if (month === null) month = day === null ? now.getMonth() + 1 : 1;
  if (day === null) day = month === now.getMonth() + 1 && year === now.getFullYear() ? now.getDate() : 1;
  if (pm !== null) {
    if (hour < 1 || hour > 12) return null;
    if (pm === true && hour < 12) hour += 12;
    if (pm === false && hour === 12) hour = 0;
  }
  if (month < 1 || month > 12 || day < 1 || day > orloDaysInMonth(year, month)) return null;
  if (hour > 23 || minute > 59 || second > 59) return null;
  var d = new Date(2000, 0, 1, hour, minute, second);
  d.setFullYear(year, month - 1, day);
  return orloIsDate(d) ? d : null;
}

function AFDate_FormatEx(cFormat) {
  var value = event.value === undefined || event.value === null ? "" : String(event.value);
  if (value === "") return;
  var d = AFParseDateEx(value, cFormat);
  if (d) event.value = orloPrintDate(String(cFormat), d);
}

function AFDate_KeystrokeEx(cFormat) {
  if (!event.willCommit) return;
  var value = AFMergeChange(event);
  if (value === "") return;
  if (!AFParseDateEx(value, cFormat))
    orloRefuse("Invalid date/time: please ensure that the date/time exists. Field [ " + orloFieldName() +
               " ] should match format " + String(cFormat));
}

function orloIndexed(list, index) {
  return list[orloClampInt(index, 0, list.length - 1)];
}

function AFDate_Format(pdf) { AFDate_FormatEx(orloIndexed(ORLO_DATE_FORMATS, pdf)); }
function AFDate_Keystroke(pdf) { AFDate_KeystrokeEx(orloIndexed(ORLO_DATE_FORMATS, pdf)); }
function AFTime_Format(ptf) { AFDate_FormatEx(orloIndexed(ORLO_TIME_FORMATS, ptf)); }
function AFTime_Keystroke(ptf) { AFDate_KeystrokeEx(orloIndexed(ORLO_TIME_FORMATS, ptf)); }
function AFTime_FormatEx(cFormat) { AFDate_FormatEx(cFormat); }
function AFTime_KeystrokeEx(cFormat) { AFDate_KeystrokeEx(cFormat); }

// --- Special formats and masks --------------------------------------------

// Zip code, zip+4, phone number, social security number.
var ORLO_SPECIAL_MASKS = ["99999", "99999-9999", "(999) 999-9999", "999-99-9999"];
var ORLO_SHORT_PHONE_MASK = "999-9999";

// Whether value fits a mask (9 digit, A letter, O letter or digit, X any
// character, * anything after; other characters are literals the user may
// leave out). While typing a beginning of the mask is enough.
function orloMaskMatch(value, mask, partial) {
  var i = 0, j = 0;
  while (i < value.length) {
    if (j >= mask.length) return false;
    var m = mask.charAt(j), c = value.charAt(i);
    if (m === "*") return true;
    var ok = null;
    if (m === "9") ok = c >= "0" && c <= "9";
    else if (m === "A") ok = /[A-Za-z]/.test(c);
    else if (m === "O") ok = /[A-Za-z0-9]/.test(c);
    else if (m === "X") ok = true;
    if (ok === null) {
      if (c === m) i++;
      j++;
      continue;
    }
    if (!ok) return false;
    i++;
    j++;
  }
  if (partial) return true;
  for (; j < mask.length; j++)
    if ("9AOX".indexOf(mask.charAt(j)) >= 0) return false;
  return true;
}

function AFSpecial_KeystrokeEx(cMask) {
  var mask = String(cMask);
  var value = AFMergeChange(event);
  if (value === "") return;
  if (value.length > ORLO_MAX_WIDTH) {
    event.rc = false;
    return;
  }
  if (event.willCommit) {
    if (!orloMaskMatch(value, mask, false)) orloFormatMismatch();
    return;
  }
  if (!orloMaskMatch(value, mask, true)) event.rc = false;
}

function AFSpecial_Keystroke(psf) {
  var index = orloClampInt(psf, 0, ORLO_SPECIAL_MASKS.length - 1);
  var mask = ORLO_SPECIAL_MASKS[index];
  // A phone number may leave out its area code.
  if (index === 2 && event.willCommit) {
    var value = AFMergeChange(event);
    if (value !== "" && !orloMaskMatch(value, mask, false) && orloMaskMatch(value, ORLO_SHORT_PHONE_MASK, false))
      return;
  }
  AFSpecial_KeystrokeEx(mask);
}

function AFSpecial_Format(psf) {
  var value = event.value === undefined || event.value === null ? "" : String(event.value);
  if (value === "") return;
  var index = orloClampInt(psf, 0, ORLO_SPECIAL_MASKS.length - 1);
  var mask = ORLO_SPECIAL_MASKS[index];
  if (index === 2 && value.replace(/[^0-9]/g, "").length < 10) mask = ORLO_SHORT_PHONE_MASK;
  event.value = util.printx(mask, value);
}

// --- Calculation and validation -------------------------------------------

function AFSimple_Calculate(cFunction, cFields) {
  var names = [];
  if (typeof cFields === "string") names = cFields.split(",");
  else if (cFields && typeof cFields.length === "number")
    for (var k = 0; k < cFields.length && k < ORLO_MAX_WIDTH; k++) names.push(String(cFields[k]));
  var fn = String(cFunction).toUpperCase();
  var result = fn === "PRD" ? 1 : 0, count = 0;
  for (var i = 0; i < names.length; i++) {
    var f = getField(names[i].replace(/^\s+|\s+$/g, ""));
    if (!f) continue;
    var v = AFMakeNumber(f.value);
    if (v === null) v = 0;
    if (fn === "MIN") result = count === 0 ? v : Math.min(result, v);
    else if (fn === "MAX") result = count === 0 ? v : Math.max(result, v);
    else if (fn === "PRD") result *= v;
    else result += v;
    count++;
  }
  if (fn === "AVG") result = count ? result / count : 0;
  event.value = result;
}

function AFRange_Validate(bGreaterThan, nGreaterThan, bLessThan, nLessThan) {
  if (event.value === "" || event.value === undefined || event.value === null) return;
  var n = AFMakeNumber(event.value);
  if (n === null) return;
  var low = Number(nGreaterThan), high = Number(nLessThan);
  var message = null;
  if (bGreaterThan && bLessThan) {
    if (n < low || n > high)
      message = "The value entered must be greater than or equal to " + low + " and less than or equal to " + high + ".";
  } else if (bGreaterThan) {
    if (n < low) message = "The value entered must be greater than or equal to " + low + ".";
  } else if (bLessThan) {
    if (n > high) message = "The value entered must be less than or equal to " + high + ".";
  }
  if (message !== null) orloRefuse(message);
}

// --- util -----------------------------------------------------------------

var util = {};

// %[,n][flags][width][.precision](d|f|s|x): n chooses the separators as
// the number formats' sepStyle does; the flags are +, space, 0 and #.
util.printf = function (cFormat) {
  var format = String(cFormat === undefined ? "" : cFormat);
  var args = arguments, next = 1, out = [];
  var spec = /%(,[0-4])?([+ 0#]*)([0-9]*)(\.[0-9]+)?([dfsx%])/g;
  var last = 0, m;
  while ((m = spec.exec(format)) !== null) {
    out.push(format.substring(last, m.index));
    last = spec.lastIndex;
    if (m[5] === "%") {
      out.push("%");
      continue;
    }
    var arg = next < args.length ? args[next] : undefined;
    next++;
    var flags = m[2], width = Math.min(m[3] ? Number(m[3]) : 0, ORLO_MAX_WIDTH);
    var precision = m[4] ? Math.min(Number(m[4].substring(1)), ORLO_MAX_DECIMALS) : null;
    var style = orloSepStyle(m[1] ? Number(m[1].substring(1)) : 1);
    var text, sign = "";
    if (m[5] === "s") {
      text = arg === undefined ? "" : String(arg);
      if (precision !== null) text = text.substring(0, precision);
    } else {
      var n = Number(arg);
      if (!isFinite(n)) n = 0;
      if (m[5] === "x") {
        text = (Math.floor(Math.abs(n)) % 4294967296).toString(16);
        if (flags.indexOf("#") >= 0) text = "0x" + text;
      } else {
        if (m[5] === "d") n = n < 0 ? Math.ceil(n) : Math.floor(n);
        text = orloFormatAbs(n, m[5] === "d" ? 0 : (precision === null ? 6 : precision), style);
        if (m[5] === "f" && flags.indexOf("#") >= 0 && text.indexOf(style.decimal) < 0) text += style.decimal;
        sign = n < 0 ? "-" : flags.indexOf("+") >= 0 ? "+" : flags.indexOf(" ") >= 0 ? " " : "";
      }
    }
    var fill = width - text.length - sign.length;
    if (fill > 0) {
      var pad = new Array(fill + 1).join(flags.indexOf("0") >= 0 && m[5] !== "s" ? "0" : " ");
      text = pad.charAt(0) === "0" ? sign + pad + text : pad + sign + text;
    } else {
      text = sign + text;
    }
    out.push(text);
  }
  out.push(format.substring(last));
  return out.join("");
};

util.printd = function (cFormat, oDate) {
  return orloPrintDate(typeof cFormat === "number" ? cFormat : String(cFormat), oDate);
};

util.scand = function (cFormat, cDate) {
  if (typeof cFormat === "number") cFormat = ORLO_PRINTD_NUMBERED[orloClampInt(cFormat, 0, 2)];
  return AFParseDateEx(cDate, cFormat);
};

// ? any character, X letter or digit, A letter, 9 digit (source characters
// that do not fit are skipped), * the rest, \ a literal, > upper case,
// < lower case, = case as it is; other characters are copied.
util.printx = function (cFormat, cSource) {
  var format = String(cFormat === undefined ? "" : cFormat);
  var source = cSource === undefined || cSource === null ? "" : String(cSource);
  if (format.length > ORLO_MAX_WIDTH) format = format.substring(0, ORLO_MAX_WIDTH);
  var out = "", pos = 0, caseMode = "=";
  function fit(c) { return caseMode === ">" ? c.toUpperCase() : caseMode === "<" ? c.toLowerCase() : c; }
  function take(test) {
    while (pos < source.length) {
      var c = source.charAt(pos++);
      if (test(c)) return c;
    }
    return null;
  }
  for (var i = 0; i < format.length; i++) {
    var f = format.charAt(i), c = null;
    switch (f) {
      case "?": c = take(function () { return true; }); break;
      case "X": c = take(function (x) { return /[A-Za-z0-9]/.test(x); }); break;
      case "A": c = take(function (x) { return /[A-Za-z]/.test(x); }); break;
      case "9": c = take(function (x) { return x >= "0" && x <= "9"; }); break;
      case "*":
        out += fit(source.substring(pos));
        pos = source.length;
        continue;
      case "\\":
        if (i + 1 < format.length) out += format.charAt(++i);
        continue;
      case ">": case "<": case "=":
        caseMode = f;
        continue;
      default:
        out += f;
        continue;
    }
    if (c === null) break;
    out += fit(c);
  }
  return out;
};

// --- app ------------------------------------------------------------------

app.viewerType = "Reader";
app.viewerVersion = 10;
app.platform = "UNIX";
