# What the scripts that time whole engine runs share (sourced by thread_efficiency.sh and
# compare_binaries.sh): the bundled example of each heavy mode, its result file, and one
# timed run.

example_of() {
    case $1 in
        B) echo bottom-lake ;;
        E) echo water-scattering-lake ;;
        N) echo particles-section ;;
        U) echo particles-mie ;;
        T) echo sky-table ;;
        *) echo "no bundled example for mode $1" >&2; exit 1 ;;
    esac
}

result_of() {
    case $1 in
        B) echo Bot_destmatrix.txt ;;
        E) echo ES_destmatrix.txt ;;
        N) echo Mie_destmatrix.txt ;;
        U) echo MieScat_destmatrix.txt ;;
        T) echo Dest_Making_Table_SolarColor.txt ;;
    esac
}

# engine_run_ns COMMAND...: runs the engine command (a binary and its mode letter, perhaps
# behind taskset) in the current folder and prints its wall time in nanoseconds, to the
# microsecond; a status other than the engine's 1 ends the script. The clock is bash's own
# (EPOCHREALTIME), read without starting a process: `date` would add a fork and an exec,
# about a millisecond on a virtual machine, to every time.
engine_run_ns() {
    local start end status
    start=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null 2>&1 </dev/null
    status=$?
    end=${EPOCHREALTIME/[.,]/}
    if [ "$status" != 1 ]; then echo "$* ended with status $status" >&2; exit 1; fi
    echo $(((end - start) * 1000))
}
