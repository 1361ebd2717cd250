#!/usr/bin/env node
// Dumps a Paradox .db table as JSON with the independent reader paradox.js, for cross-checks:
// {"fields":[{"name","type"}],"records":[[value,...],...]}. Values: null for NULL, strings for
// alpha (trailing NULs removed), "YYYY-MM-DD" dates, "HH:MM:SS" times, ISO timestamps, numbers,
// booleans; {"unsupported":type} for types paradox.js does not decode; {"error":text} when it fails.
'use strict';
const fs = require('fs');
const path = require('path');
const ParadoxTable = require(path.join(__dirname, 'node_modules', 'paradox.js'));

function convert(field) {
    const v = field.value;
    if (v === null || v === undefined) return null;
    switch (field.type) {
    case 1: { const s = v.replace(/\0+$/, ''); return s.length ? s : null; }
    case 2: return v === 0 ? null : v.toISOString().substring(0, 10);
    case 3: case 4: case 22: case 5: case 6: return v;
    case 9: return v !== 0;
    case 20: return v;
    case 21: return v.toISOString();
    default: return { unsupported: field.type };
    }
}

const file = process.argv[2];
if (!file) {
    process.stderr.write('usage: paradox-dump.js TABLE.db\n');
    process.exit(2);
}
const table = new ParadoxTable(fs.readFileSync(file));
const fields = table.TFldInfoRecArray.map(f => ({ name: f.name, type: f.getType() }));
const records = [];
const count = table.numRecords.getValue();
if (count > 0) {
    for (const rec of table.returnRecords(undefined, false)) {
        records.push(rec.map(f => {
            try { return convert(f); } catch (e) { return { error: String(e.message || e) }; }
        }));
    }
}
process.stdout.write(JSON.stringify({ fields, records }) + '\n');
