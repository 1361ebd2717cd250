#!/usr/bin/env bash
# Runs the Paradox reader fuzz target for a bounded time (default 300 s; run by hand, not in CI).
# Seeds are the sample tables; crashing inputs land in fuzz/corpus-work/crashes/ and, once
# fixed, go to tests/datadirs/fuzz-regressions/ (the regression test replays every file there).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
seconds="${1:-300}"
work="$here/corpus-work"
samples="${PARADOX_SAMPLES:-$root/../shared/paradox-samples}"
mkdir -p "$work/corpus" "$work/crashes"
binary="$("$here/build.sh" "$work/fuzz_paradox" | tail -1)"

# Seeds: every sample .db, with its .mb and .px appended after their markers.
if [ -d "$samples" ]; then
  while IFS= read -r -d '' db; do
    base="${db%.*}"
    seed="$work/corpus/$(echo "$db" | sha1sum | cut -c1-16)"
    cp "$db" "$seed"
    for mb in "$base.mb" "$base.MB"; do
      if [ -f "$mb" ] && [ "$(stat -c %s "$mb")" -le 100000 ]; then
        printf '\nMBFILE\n' >> "$seed"
        cat "$mb" >> "$seed"
        break
      fi
    done
    for px in "$base.px" "$base.PX"; do
      if [ -f "$px" ] && [ "$(stat -c %s "$px")" -le 100000 ]; then
        printf '\nPXFILE\n' >> "$seed"
        cat "$px" >> "$seed"
        break
      fi
    done
  done < <(find "$samples" -iname '*.db' -size -200k -print0)
fi
for f in "$root"/tests/datadirs/fuzz-regressions/*; do
  [ -f "$f" ] && cp "$f" "$work/corpus/"
done

"$binary" "$work/corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=300000 \
  -artifact_prefix="$work/crashes/" -print_final_stats=1
