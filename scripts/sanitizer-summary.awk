# Reads a CTest log (Testing/Temporary/LastTest.log) and prints, per suite, what the sanitizers
# reported, in a few lines: the summary, then up to three distinct findings (a leak, a runtime
# error, a bad access), each on one line with the first frames that name a function, allocators
# left out. A finding already printed for another suite is not printed again.
#
#   awk -f scripts/sanitizer-summary.awk build/asan/Testing/Temporary/LastTest.log

function finish()
{
    if (finding == "")
        return
    if (!(finding in seen) && shown[suite]++ < 3) {
        seen[finding] = 1
        details[suite] = details[suite] "\n  " substr(finding, 1, 320)
    }
    finding = ""
}

/^[0-9]+\/[0-9]+ Test: / { finish(); suite = $3; next }

/^SUMMARY: / { finish(); summary[suite] = summary[suite] (summary[suite] == "" ? "" : "; ") $0; next }

# The line that opens a leak report says nothing of its own; its leaks follow.
/==ERROR: LeakSanitizer: detected memory leaks/ { finish(); next }

/^Direct leak / || /runtime error: / || /==ERROR: / {
    finish()
    finding = $0
    sub(/ allocated from:$/, "", finding)
    sub(/^==[0-9]+==ERROR: /, "", finding)
    frames = 0
    stackSeen = 0
    next
}

finding != "" && /^ *#[0-9]+ / {
    stackSeen = 1
    if (frames < 7 && match($0, / in [^ (]+/)) {
        name = substr($0, RSTART + 4, RLENGTH - 4)
        if (name !~ /^(malloc|calloc|realloc|operator|QArrayData::|__interceptor|__sanitizer)/) {
            finding = finding (frames ? " <- " : ": ") name
            ++frames
        }
    }
    next
}

finding != "" && stackSeen { finish() }

END {
    finish()
    for (s in summary)
        print s ": " summary[s] details[s]
}
