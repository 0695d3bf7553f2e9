// A table of many rows that draws only the rows in view, so that 10,000
// inputs scroll, sort and filter at once; sorts by any column (a click on
// its heading, again to reverse) and shows the rows a filter lets through.
"use strict";

var labelmexTable = (function () {
    // Rows drawn beyond the view on either side, so that a short scroll needs
    // no redraw.
    var EXTRA_ROWS = 30;
    // Natural order for names: img_2 before img_10.
    var collator = new Intl.Collator(undefined, {numeric: true, sensitivity: "base"});

    // table: an empty <table> (a <caption> may stay); the table adds its
    // heading and body.
    // options.columns: [{key, header, title, numeric, sortable}], in order.
    // options.rows: the rows, any objects; never changed here.
    // options.value(row, key): what the row sorts by in that column: a
    //   number, a text, or null (no value, last in either direction).
    // options.drawRow(row, tr): fills an empty <tr> with the row's cells.
    // options.defaultOrder(a, b): the order before any heading is clicked,
    //   and between rows of equal value.
    // options.onChange(): after each sort or filter.
    function create(table, options) {
        var rows = options.rows;
        var columns = options.columns;
        var sortKey = null, descending = false;
        var passes = function () { return true; };
        var order = [];  // indices into rows, sorted
        var shown = [];  // the sorted indices that pass the filter
        var drawnFirst = 0, drawnLast = 0;  // shown[drawnFirst .. drawnLast) are in the body
        var rowHeight = 0;  // measured on the first row drawn; rows have one height (report.css)
        var sortValues = {};  // by column key, computed once

        var headRow = table.createTHead().insertRow();
        var body = table.createTBody();
        var above = spacer(), below = spacer();
        var headings = {};
        columns.forEach(function (column) {
            var th = document.createElement("th");
            th.scope = "col";
            th.dataset.key = column.key;
            if (column.title) th.title = column.title;
            if (column.numeric) th.className = "numeric";
            if (column.sortable === false) {
                th.textContent = column.header;
            } else {
                var button = document.createElement("button");
                button.type = "button";
                button.textContent = column.header;
                button.addEventListener("click", function () {
                    sortBy(column.key, column.key === sortKey ? !descending : false);
                });
                th.appendChild(button);
                th.setAttribute("aria-sort", "none");
                headings[column.key] = th;
            }
            headRow.appendChild(th);
        });

        function spacer() {
            var tr = document.createElement("tr");
            tr.className = "spacer";
            tr.setAttribute("aria-hidden", "true");
            tr.insertCell().colSpan = columns.length;
            return tr;
        }

        function valuesOf(key) {
            if (!sortValues[key]) sortValues[key] = rows.map(function (row) { return options.value(row, key); });
            return sortValues[key];
        }

        function sortBy(key, inReverse) {
            sortKey = key;
            descending = Boolean(inReverse);
            order = rows.map(function (row, i) { return i; });
            var byDefault = function (a, b) { return options.defaultOrder(rows[a], rows[b]); };
            if (key === null) {
                order.sort(byDefault);
            } else {
                var values = valuesOf(key);
                var numeric = columns.some(function (c) { return c.key === key && c.numeric; });
                var sign = descending ? -1 : 1;
                order.sort(function (a, b) {
                    var x = values[a], y = values[b];
                    if (x === null || y === null) {
                        if (x !== y) return x === null ? 1 : -1;
                    } else {
                        var d = numeric ? x - y : collator.compare(x, y);
                        if (d !== 0) return sign * d;
                    }
                    return byDefault(a, b);
                });
            }
            Object.keys(headings).forEach(function (k) {
                headings[k].setAttribute("aria-sort", k !== key ? "none" : descending ? "descending" : "ascending");
            });
            refilter();
        }

        function filter(rule) {
            passes = rule;
            refilter();
        }

        function refilter() {
            shown = order.filter(function (i) { return passes(rows[i]); });
            table.setAttribute("aria-rowcount", String(shown.length + 1));
            draw(true);
            if (options.onChange) options.onChange();
        }

        // Draws the rows in view and EXTRA_ROWS on either side; spacer rows
        // above and below keep the table as tall as all rows would make it,
        // so the scroll bar and the End key work as with a full table.
        function draw(always) {
            var height = rowHeight || 64;
            var top = body.getBoundingClientRect().top;
            var first = Math.min(shown.length, Math.max(0, Math.floor(-top / height)));
            var last = Math.min(shown.length, Math.max(first, Math.ceil((window.innerHeight - top) / height)));
            if (!always && first >= drawnFirst && last <= drawnLast) return;
            drawnFirst = Math.max(0, first - EXTRA_ROWS);
            drawnLast = Math.min(shown.length, last + EXTRA_ROWS);
            var drawn = [above];
            for (var k = drawnFirst; k < drawnLast; ++k) {
                var tr = document.createElement("tr");
                tr.setAttribute("aria-rowindex", String(k + 2));
                options.drawRow(rows[shown[k]], tr);
                drawn.push(tr);
            }
            drawn.push(below);
            body.replaceChildren.apply(body, drawn);
            if (!rowHeight && drawn.length > 2) {
                rowHeight = drawn[1].getBoundingClientRect().height;
                if (Math.abs(rowHeight - height) > 1) {
                    draw(true);
                    return;
                }
            }
            above.style.height = drawnFirst * height + "px";
            below.style.height = (shown.length - drawnLast) * height + "px";
        }

        var pending = false;
        function onScroll() {
            if (pending) return;
            pending = true;
            window.requestAnimationFrame(function () {
                pending = false;
                draw(false);
            });
        }
        window.addEventListener("scroll", onScroll, {passive: true});
        window.addEventListener("resize", onScroll);

        function destroy() {
            window.removeEventListener("scroll", onScroll);
            window.removeEventListener("resize", onScroll);
        }

        sortKey = null;
        order = rows.map(function (row, i) { return i; });
        return {
            sortBy: sortBy,
            filter: filter,
            destroy: destroy,
            sorting: function () { return {key: sortKey, descending: descending}; },
            shownCount: function () { return shown.length; },
        };
    }

    return {create: create};
})();
