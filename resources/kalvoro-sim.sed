# SPDX-License-Identifier: MIT
# The simulator's manual page as help2man makes it, given whole (sed -z): the table of fault modes under
# --fault, which help2man runs together into one paragraph, kept a table, each line a mode and what it does.
s/\n\(\([a-z]\+ \{2,\}[^\n]*\n\)\+\)/\n.RS\n.PD 0\n\1.PD\n.RE\n/
s/\n\([a-z]\+\) \{2,\}\([^\n]*\)/\n.TP 10\n\\fB\1\\fR\n\2/g
