# Reads a CTest log (Testing/Temporary/LastTest.log) and prints, per suite, what the sanitizers
# reported, in a few lines: the summary, then up to three distinct findings (a leak, a runtime
# error, a bad access), each on one line: the first frames that name a function, allocators left
# out, then frames of the program's own code. A finding already printed for another suite is not
# printed again. Several logs may be given; a suite's findings from all of them are put together.
#
#   awk -f scripts/sanitizer-summary.awk LOG...

function finish()
{
    if (finding == "")
        return
    line = substr(finding, 1, 240)
    if (!(line in seen) && shown[suite]++ < 3) {
        seen[line] = 1
        details[suite] = details[suite] "\n  " line
    }
    finding = ""
}

FNR == 1 { finish(); suite = "" }

/^[0-9]+\/[0-9]+ Test: / { finish(); suite = $3; next }

# The first log's summary of a suite is the one shown.
/^SUMMARY: / {
    finish()
    if (!(suite in summary))
        summary[suite] = $0
    next
}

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
    if (match($0, / in [^ (]+/)) {
        name = substr($0, RSTART + 4, RLENGTH - 4)
        ours = $0 ~ /\/(src|sim|tests)\//
        # The first few frames, and then those in the program's own code.
        if (name !~ /^(malloc|calloc|realloc|operator|QArrayData::|__interceptor|__sanitizer)/ &&
            (frames < 4 || (ours && frames < 7))) {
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
