# Draws build/bench/dlog.png from the figures of vorpelk-bench-dlog: the seconds of each attack on
# the program's keys against their bits, on a log scale. scripts/bench runs it as
#   gnuplot -e "data='build/bench/dlog.dat'; picture='build/bench/dlog.png'" bench/dlog.gp
# adding "; upper='build/bench/dlog-upper.dat'" when a run of `scripts/bench --dlog --upper` left
# its figures: then the axis goes on to 256 bits, with dlog above the program's keys.
wide = exists("upper")
xmax = wide ? 264 : 224
if (strstrt(GPVAL_TERMINALS, "pngcairo") > 0) {
    set terminal pngcairo enhanced size 1100,700 font "sans,11"
} else {
    set terminal png enhanced size 1100,700
}
set output picture

if (wide) {
    set title "Attacks on the program's keys, and dlog on other safe primes above them: " . \
        "whole vorpelk-cli processes"
} else {
    set title "Attacks on the program's keys: whole vorpelk-cli processes on all threads"
}
set xlabel "bits of p"
set ylabel "seconds"
set xrange [0:xmax]
if (wide) {
    set xtics ("0" 0, "20" 20, "32" 32, "64" 64, "96" 96, "128" 128, "160" 160, "200" 200, \
               "224" 224, "240" 240, "256" 256)
} else {
    set xtics ("0" 0, "20" 20, "32" 32, "64" 64, "96" 96, "128" 128, "160" 160, "200" 200)
}
set logscale y
set yrange [1e-4:1e24]
set ytics 1e-3, 1000
set format y "10^{%L}"
set grid xtics ytics lc rgb "#dddddd"
set key top left box opaque

# The sizes the program makes keys of, shaded.
set object 1 rect from 20, graph 0 to 200, graph 1 behind fillcolor rgb "#eef3fb" \
    fillstyle solid 1.0 noborder
set label 1 "keys the program makes: 20 to 200 bits" at 110, graph 0.04 center tc rgb "#4a6a9a"
# Above them, up to the largest p that dlog takes: other safe primes, in another shade.
if (wide) {
    set object 2 rect from 200, graph 0 to 256, graph 1 behind fillcolor rgb "#f6f0e4" \
        fillstyle solid 1.0 noborder
    set label 2 "other keys:\nto 256 bits" at 228, graph 0.07 center tc rgb "#8a6a3a"
}

# Spans to read the seconds by.
spans = "60 3600 86400 31557600 4.35e17"
names = "'1 minute' '1 hour' '1 day' '1 year' 'the age of the universe'"
do for [i = 1:words(spans)] {
    y = word(spans, i) + 0.0
    set arrow from graph 0, first y to graph 1, first y nohead dt 3 lc rgb "#999999"
    set label word(names, i) at xmax - 2, first y * 1.8 right tc rgb "#777777" font ",9"
}

# The runs above the program's keys: one curve when there are figures of them, else none.
upper_file = wide ? upper : data
plot data index 0 using 1:2 with linespoints lw 2 pt 7 ps 1.2 lc rgb "#2a9d2a" \
         title "clock search over one day (recover-key), measured", \
     data index 1 using 1:2 with linespoints lw 2 pt 5 ps 1.2 lc rgb "#c0392b" \
         title "Pollard's rho (dlog --method rho), measured", \
     data index 2 using 1:2 with linespoints lw 2 dt 2 pt 4 ps 1.0 lc rgb "#c0392b" \
         title "Pollard's rho, the plan's estimate (not run)", \
     data index 3 using 1:2 with linespoints lw 2 pt 9 ps 1.3 lc rgb "#1f5fbf" \
         title "index calculus (dlog), measured", \
     for [i = 1:wide] upper_file using 1:2 with linespoints lw 2 pt 11 ps 1.4 \
         lc rgb "#8a4fbf" title "index calculus on other keys (dlog --force), measured"
