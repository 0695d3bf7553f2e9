// What a labelmex report holds, and its two pages: the table of inputs
// (index.html) and one input's page (input.html#N). The data files
// (batch.js, rows.js, inputs/N.js: see docs/report_format.md) hand their
// JSON to the functions below as they load.
"use strict";

var labelmexReport = (function () {
    var batch = null;
    var byNumber = new Map();  // n -> {n, meta, record, name, status}
    var pieceRows = new Map();  // n -> that input's per-object rows
    var unreadable = [];  // data files the browser could not run

    // The figures, in the order shown, with the words the command's report
    // line uses. A number field not listed here gets a column after these.
    var FIGURES = [
        ["labels", "labels", "distinct labels in the input"],
        ["split_labels", "split", "labels in several 4-connected pieces"],
        ["pieces_merged", "pieces merged", "smaller pieces handed to the neighbour they touch most"],
        ["pieces_cleared", "pieces cleared", "smaller pieces that touch no other label, set to 0"],
        ["pixels_changed", "pixels changed", "pixels whose label the repair changed"],
        ["pixels_merged", "pixels merged", "pixels of the merged pieces"],
        ["pixels_cleared", "pixels cleared", "pixels of the cleared pieces"],
        ["pixels_grown", "pixels grown", "pixels a marker reached"],
        ["mask_pixels_unreached", "mask pixels unreached", "mask pixels no marker reached"],
        ["largest_distance", "largest distance", "the most steps any pixel is from its marker"],
    ];
    // The figure that says whether an input changed.
    var CHANGE_FIGURE = {"fragment-merge": "pixels_changed", "marker-flood": "pixels_grown"};
    // Fields of a record that are not figures, though some are numbers.
    var NOT_FIGURES = new Set(["seconds"]);
    var PIECE_FIELDS = [
        ["label", "label", "the label the piece had"],
        ["piece_pixels", "pixels", "the piece's pixel count"],
        ["row", "row", "row of the piece's first pixel in column order (from 1)"],
        ["column", "column", "column of that pixel (from 1)"],
        ["fate", "fate", "merged into a neighbour, cleared to 0, or kept under a new label"],
        ["new_label", "new label", "the label the piece's pixels hold afterwards (0 when cleared)"],
        ["contacts", "contacts", "the count of sides shared with the new label, which decided it"],
    ];
    var INPUT_ROLES = ["input", "markers", "mask"];
    var FILTERS = [
        ["all", "All"], ["failed", "Failed"], ["changed", "Changed"], ["unchanged", "Unchanged"],
        ["skipped", "Skipped"],
    ];

    var numberFormat = new Intl.NumberFormat(undefined, {maximumFractionDigits: 3});
    var secondsFormat = new Intl.NumberFormat(undefined, {minimumFractionDigits: 3, maximumFractionDigits: 3});

    // A syntax error in a data file (its last line cut by a full disk, say)
    // loses the whole file: say so on the page rather than only in the
    // console. Chromium hides the file name of an error in a file:// script
    // from the event, but the script is still the current one.
    window.addEventListener("error", function (event) {
        var script = document.currentScript;
        var file = ((script && script.src) || event.filename || "").split("/").pop();
        if (/\.js$/.test(file) && file !== "report.js" && file !== "table.js") unreadable.push(file);
    });

    function statusOf(record) {
        if (record.error !== null && record.error !== undefined) return "failed";
        if (record.skipped) return "skipped";
        return (record[CHANGE_FIGURE[record.command]] || 0) > 0 ? "changed" : "unchanged";
    }

    function inputName(record) {
        for (var i = 0; i < INPUT_ROLES.length; ++i) {
            if (typeof record[INPUT_ROLES[i]] === "string") return record[INPUT_ROLES[i]];
        }
        return "";
    }

    // --- What the data files call ---------------------------------------

    function takeBatch(value) {
        batch = value;
    }

    function takeRow(meta, record) {
        byNumber.set(meta.n,
                     {n: meta.n, meta: meta, record: record, name: inputName(record), status: statusOf(record)});
    }

    function takeDetails(n, list) {
        pieceRows.set(n, list);
    }

    // --- Shared pieces -----------------------------------------------------

    function element(tag, className, text) {
        var e = document.createElement(tag);
        if (className) e.className = className;
        if (text !== undefined) e.textContent = text;
        return e;
    }

    // A link path relative to the report folder, as plain text: each part
    // percent-encoded, so that '#', '?', '%' and spaces stay in the name.
    function href(path) {
        var url = path.split("/").map(encodeURIComponent).join("/");
        return path.charAt(0) === "/" ? "file://" + url : url;
    }

    function rowsInOrder() {
        return Array.from(byNumber.values()).sort(function (a, b) { return a.n - b.n; });
    }

    // The figure columns some row has: the known ones in their order, then
    // any other number field in the order first met.
    function figureColumns(rows) {
        var present = new Set(), others = [];
        rows.forEach(function (row) {
            Object.keys(row.record).forEach(function (key) {
                if (typeof row.record[key] !== "number" || NOT_FIGURES.has(key) || present.has(key)) return;
                present.add(key);
                if (!FIGURES.some(function (f) { return f[0] === key; })) others.push(key);
            });
        });
        var known = FIGURES.filter(function (f) { return present.has(f[0]); });
        return known.concat(others.map(function (key) { return [key, key.replace(/_/g, " "), ""]; }))
            .map(function (f) { return {key: f[0], header: f[1], title: f[2], numeric: true}; });
    }

    function numberText(value) {
        return typeof value === "number" ? numberFormat.format(value) : "";
    }

    // Links to an input's files, by role: its inputs, then its outputs
    // (none for a failure, which wrote none).
    function fileLinks(row, into) {
        var links = row.meta.links || {};
        var outputs = row.status === "failed" ? [] : Object.entries(row.record.outputs || {});
        [["inputs", INPUT_ROLES.map(function (role) { return [role, row.record[role]]; })],
         ["outputs", outputs]].forEach(function (group) {
            group[1].forEach(function (entry) {
                var role = entry[0], shownPath = entry[1];
                if (typeof shownPath !== "string" || /_hex$/.test(role)) return;
                var path = (links[group[0]] || {})[role];
                var item = element(typeof path === "string" ? "a" : "span", "file", role);
                if (typeof path === "string") item.href = href(path);
                item.title = shownPath;
                into.appendChild(item);
            });
        });
    }

    function thumbnail(row, lazy) {
        var t = row.meta.thumbnail;
        if (!t) return null;
        var img = element("img", "thumbnail");
        img.src = href(t.file);
        img.width = t.width;
        img.height = t.height;
        img.alt = "preview of " + row.name;
        if (lazy) {
            img.loading = "lazy";
            img.decoding = "async";
        }
        var previewPath = ((row.meta.links || {}).outputs || {}).preview;
        if (typeof previewPath !== "string") return img;
        var a = element("a");
        a.href = href(previewPath);
        a.appendChild(img);
        return a;
    }

    function when(text) {
        var t = text ? new Date(text) : null;
        return t && !isNaN(t) ? t.toLocaleString() : "";
    }

    function duration(from, to) {
        var s = Math.round((new Date(to) - new Date(from)) / 1000);
        if (!(s >= 0)) return "";
        var h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60);
        return (h ? h + " h " : "") + (h || m ? m + " min " : "") + (s % 60) + " s";
    }

    function plural(count, word) {
        return numberFormat.format(count) + " " + word + (count === 1 ? "" : "s");
    }

    // How far the batch got, in one sentence.
    function batchState(rows) {
        var finished = rows.length;
        var failed = rows.filter(function (r) { return r.status === "failed"; }).length;
        var skipped = rows.filter(function (r) { return r.status === "skipped"; }).length;
        var counts = plural(finished - failed - skipped, "input") + " done, " + numberFormat.format(failed) +
                     " failed" + (skipped ? ", " + numberFormat.format(skipped) + " skipped" : "");
        if (!batch) return counts + ".";
        var total = batch.inputs;
        if (batch.state === "finished") {
            return "Finished " + when(batch.ended) + " in " + duration(batch.started, batch.ended) + ": " + counts +
                   ".";
        }
        var sofar = numberFormat.format(finished) + " of " + plural(total, "input") + " finished (" + counts + ")";
        if (batch.state === "interrupted") {
            return "Interrupted " + when(batch.ended) + (batch.message ? " (" + batch.message + ")" : "") + ": " +
                   sofar + ".";
        }
        return "Started " + when(batch.started) + " and still running, or stopped without a word: " + sofar +
               ". Reload for more.";
    }

    function sayUnreadable(into) {
        unreadable.forEach(function (file) {
            into.appendChild(element("p", "unreadable",
                file + " could not be read (its last line may be cut): rows it holds are missing."));
        });
    }

    // Radio buttons "All (12)", "Failed (1)", ... in `fieldset`; `choose(value)`
    // on a change. Returns a function that sets the counts.
    function filterButtons(fieldset, choices, chosen, choose) {
        var counts = {};
        choices.forEach(function (choice) {
            var label = element("label", "filter");
            label.dataset.filter = choice[0];
            var input = element("input");
            input.type = "radio";
            input.name = fieldset.id;
            input.value = choice[0];
            input.checked = choice[0] === chosen;
            input.addEventListener("change", function () { choose(choice[0]); });
            label.appendChild(input);
            label.appendChild(document.createTextNode(" " + choice[1] + " "));
            counts[choice[0]] = label.appendChild(element("span", "count"));
            fieldset.appendChild(label);
        });
        return function (numbers) {
            Object.keys(counts).forEach(function (key) {
                counts[key].textContent = "(" + numberFormat.format(numbers[key] || 0) + ")";
            });
        };
    }

    // --- index.html ----------------------------------------------------------

    function showIndex() {
        var rows = rowsInOrder();
        var figures = figureColumns(rows);
        var command = batch ? batch.command : rows.length ? rows[0].record.command : "";
        var title = "labelmex " + (command || "report") + ": " + plural(batch ? batch.inputs : rows.length, "input");
        document.title = title;
        document.getElementById("title").textContent = title;
        var state = document.getElementById("state");
        state.textContent = batchState(rows);
        sayUnreadable(state.parentNode);

        // A failure's message stands where its figures would; with no figure
        // column at all it needs one of its own.
        var spanned = figures.length ? figures : [{key: "message", header: "message", sortable: false}];
        var columns = [{key: "n", header: "#", title: "the input's place in the batch", numeric: true},
                       {key: "picture", header: "preview", sortable: false},
                       {key: "input", header: "input"}]
            .concat(spanned,
                    [{key: "seconds", header: "seconds", title: "time the input took", numeric: true},
                     {key: "files", header: "files", sortable: false}]);

        var table = labelmexTable.create(document.getElementById("inputs"), {
            columns: columns,
            rows: rows,
            value: function (row, key) {
                if (key === "n") return row.n;
                if (key === "input") return row.name;
                var v = row.record[key];
                return typeof v === "number" ? v : null;
            },
            // Failures first, then the batch's order.
            defaultOrder: function (a, b) {
                return (b.status === "failed") - (a.status === "failed") || a.n - b.n;
            },
            drawRow: function (row, tr) {
                tr.dataset.n = row.n;
                tr.className = row.status;
                var number = tr.insertCell();
                number.className = "numeric";
                number.textContent = row.n;
                var picture = tr.insertCell();
                picture.className = "picture";
                var t = thumbnail(row, true);
                if (t) picture.appendChild(t);
                var name = tr.insertCell().appendChild(element("a", "name", row.name));
                name.href = "input.html#" + row.n;
                name.title = row.name;
                if (row.status === "failed" || row.status === "skipped") {
                    var message = tr.insertCell();
                    message.colSpan = spanned.length;
                    message.className = "message";
                    message.appendChild(element("div", "clip",
                        row.status === "failed" ? row.record.error : "skipped: its outputs were there already"));
                    message.title = message.textContent;
                } else {
                    spanned.forEach(function (f) {
                        var td = tr.insertCell();
                        td.className = "numeric";
                        td.textContent = numberText(row.record[f.key]);
                    });
                }
                var seconds = tr.insertCell();
                seconds.className = "numeric";
                seconds.textContent = row.status === "skipped" || typeof row.record.seconds !== "number"
                    ? "" : secondsFormat.format(row.record.seconds);
                fileLinks(row, tr.insertCell());
            },
            onChange: function () { remember(); },
        });

        // The view is kept in the address, so that Back from an input's page
        // returns to it.
        var params = new URLSearchParams(location.hash.slice(1));
        var search = document.getElementById("search");
        search.value = params.get("find") || "";
        var choices = FILTERS.filter(function (f) {
            return f[0] !== "skipped" || rows.some(function (r) { return r.status === "skipped"; });
        });
        var show = choices.some(function (f) { return f[0] === params.get("show"); }) ? params.get("show") : "all";
        var setCounts = filterButtons(document.getElementById("filters"), choices, show, function (value) {
            show = value;
            apply();
        });
        search.addEventListener("input", apply);
        document.getElementById("controls").addEventListener("submit", function (e) { e.preventDefault(); });

        function matches(row) {
            return row.name.toLowerCase().indexOf(search.value.toLowerCase()) >= 0;
        }
        function apply() {
            var found = rows.filter(matches);
            var numbers = {all: found.length};
            found.forEach(function (r) { numbers[r.status] = (numbers[r.status] || 0) + 1; });
            setCounts(numbers);
            table.filter(function (row) { return (show === "all" || row.status === show) && matches(row); });
        }
        function remember() {
            var shownCount = table.shownCount();
            document.getElementById("shown").textContent =
                "Showing " + numberFormat.format(shownCount) + " of " + plural(rows.length, "row") + ".";
            document.getElementById("empty").hidden = shownCount > 0;
            var sorting = table.sorting(), p = new URLSearchParams();
            if (sorting.key !== null) {
                p.set("sort", sorting.key);
                p.set("order", sorting.descending ? "descending" : "ascending");
            }
            if (show !== "all") p.set("show", show);
            if (search.value) p.set("find", search.value);
            var hash = p.toString();
            history.replaceState(null, "", hash ? "#" + hash : location.pathname);
        }

        var sortKey = columns.some(function (c) { return c.key === params.get("sort") && c.sortable !== false; })
            ? params.get("sort") : null;
        table.sortBy(sortKey, params.get("order") === "descending");
        apply();
    }

    // --- input.html#N --------------------------------------------------------

    var pieceTable = null;

    function showInput() {
        window.addEventListener("hashchange", drawInput);
        drawInput();
    }

    function drawInput() {
        var n = parseInt(location.hash.slice(1), 10);
        var row = byNumber.get(n);
        var rows = rowsInOrder();
        var at = rows.indexOf(row);
        var title = document.getElementById("title");
        var state = document.getElementById("state");
        var summary = document.getElementById("summary");
        summary.replaceChildren();
        document.getElementById("pieces-section").hidden = true;
        navigation("previous", rows[at - 1]);
        navigation("next", at >= 0 ? rows[at + 1] : undefined);
        if (!row) {
            title.textContent = "Input " + (isNaN(n) ? "?" : n);
            state.textContent = "This input has no row in the report (yet).";
            document.title = title.textContent;
            return;
        }
        title.textContent = row.name;
        document.title = row.name + ": labelmex report";
        state.className = row.status;
        state.textContent = "Input " + row.n + (batch ? " of " + batch.inputs : "") + ": " +
            (row.status === "failed" ? "failed: " + row.record.error :
             row.status === "skipped" ? "skipped: its outputs were there already" : row.status + ".");
        sayUnreadable(summary);

        var picture = thumbnail(row, false);
        if (picture) summary.appendChild(element("div", "picture")).appendChild(picture);
        var list = summary.appendChild(element("dl", "figures"));
        figureColumns([row]).concat([{key: "seconds", header: "seconds"}]).forEach(function (f) {
            if (typeof row.record[f.key] !== "number") return;
            list.appendChild(element("dt", "", f.header));
            list.appendChild(element("dd", "numeric", numberText(row.record[f.key])));
        });
        fileLinks(row, summary.appendChild(element("p", "files")));

        var details = row.meta.details;
        if (!details) {
            if (row.record.command === "fragment-merge" && (row.status === "changed" || row.status === "unchanged")) {
                summary.appendChild(element("p", "", "No per-object rows were recorded for this input."));
            }
        } else if (pieceRows.has(n)) {
            drawPieces(pieceRows.get(n));
        } else {
            var script = document.createElement("script");
            script.src = href(details.file);
            script.addEventListener("load", function () {
                if (parseInt(location.hash.slice(1), 10) === n) drawPieces(pieceRows.get(n) || []);
            });
            script.addEventListener("error", function () {
                summary.appendChild(element("p", "unreadable", details.file + " could not be read."));
            });
            document.head.appendChild(script);
        }
    }

    function navigation(id, row) {
        var a = document.getElementById(id);
        a.hidden = !row;
        if (row) {
            a.href = "#" + row.n;
            a.title = row.name;
        }
    }

    function drawPieces(pieces) {
        var section = document.getElementById("pieces-section");
        section.hidden = false;
        var present = new Set();
        pieces.forEach(function (p) { Object.keys(p).forEach(function (k) { present.add(k); }); });
        var known = PIECE_FIELDS.filter(function (f) { return present.has(f[0]); });
        var others = Array.from(present).filter(function (k) {
            return !PIECE_FIELDS.some(function (f) { return f[0] === k; });
        }).map(function (k) { return [k, k.replace(/_/g, " "), ""]; });
        var columns = known.concat(others).map(function (f) {
            var numeric = pieces.some(function (p) { return typeof p[f[0]] === "number"; });
            return {key: f[0], header: f[1], title: f[2], numeric: numeric};
        });
        document.getElementById("pieces-count").textContent = "(" + numberFormat.format(pieces.length) + ")";

        var old = document.getElementById("pieces");
        var fresh = element("table", "rows");
        fresh.id = "pieces";
        old.replaceWith(fresh);
        if (pieceTable) pieceTable.destroy();
        var place = new Map(pieces.map(function (p, i) { return [p, i]; }));
        pieceTable = labelmexTable.create(fresh, {
            columns: columns,
            rows: pieces,
            value: function (p, key) { return p[key] === undefined || p[key] === null ? null : p[key]; },
            defaultOrder: function (a, b) { return place.get(a) - place.get(b); },
            drawRow: function (p, tr) {
                tr.className = typeof p.fate === "string" ? p.fate : "";
                columns.forEach(function (c) {
                    var td = tr.insertCell();
                    if (c.numeric) td.className = "numeric";
                    td.textContent = c.numeric ? numberText(p[c.key]) : p[c.key] === undefined ? "" : String(p[c.key]);
                });
            },
        });

        // One filter per fate met, in the order first met.
        var choices = [["all", "All"]], numbers = {all: pieces.length};
        pieces.forEach(function (p) {
            if (typeof p.fate !== "string") return;
            if (!numbers[p.fate]) choices.push([p.fate, p.fate]);
            numbers[p.fate] = (numbers[p.fate] || 0) + 1;
        });
        var fieldset = document.getElementById("fates");
        fieldset.replaceChildren(element("legend", "", "Show"));
        filterButtons(fieldset, choices, "all", function (fate) {
            pieceTable.filter(function (p) { return fate === "all" || p.fate === fate; });
        })(numbers);
        pieceTable.sortBy(null, false);
    }

    document.addEventListener("DOMContentLoaded", function () {
        var page = document.documentElement.dataset.page;
        if (page === "index") showIndex();
        if (page === "input") showInput();
    });

    return {batch: takeBatch, row: takeRow, details: takeDetails};
})();
