# Names each case that ctest skipped with the reason its output gave
# (ctest's own summary says only "Skipped"). Reads Testing/Temporary/LastTest.log.
/^[0-9]+\/[0-9]+ Test: / {
    name = $0
    sub(/^[0-9]+\/[0-9]+ Test: /, "", name)
    why = ""; taking = 0; skipped = 0
    next
}
# GoogleTest: "<file>:<line>: Skipped", the reason, then "[  SKIPPED ] <name>".
/: Skipped$/ { taking = 1; next }
/^\[  SKIPPED \] / { taking = 0; next }
/^<end of output>$/ { taking = 0; next }
taking { why = why (why == "" ? "" : " ") $0; next }
/^Skip regular expression found in output/ { skipped = 1; next }
/^"[^"]*" end time: / {
    if (skipped) {
        if (!shown++)
            print "Skipped, with why:"
        print "  " name ": " (why == "" ? "(its output gives no reason)" : why)
    }
}
