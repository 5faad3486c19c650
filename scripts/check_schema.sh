#!/usr/bin/env bash
# Checks the database scripts of db/ against the SQL the program runs.
#
# For each default character set (UTF8, and WIN1252 as older installations
# have it) the script creates throwaway embedded databases in a temporary
# folder, runs db/schema_main.sql, db/schema_log.sql and db/schema_fotos.sql,
# then prepares (without executing) every statement of
# tests/data/quoted_sql.tsv against its database. It also runs two short
# scenarios against the triggers: the booked-places count of AGENDA_VAGAS
# and the id and moment of LOG rows.
#
# Usage: scripts/check_schema.sh     (ISQL=/path/to/isql overrides isql-fb)
# Prints every failure and exits non-zero when there is any.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
isql=${ISQL:-isql-fb}
tsv="$root/tests/data/quoted_sql.tsv"
work=$(mktemp -d "${TMPDIR:-/tmp}/check_schema.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    failures=$((failures + 1))
    printf 'FAIL %s\n' "$1"
    if [ -n "${2:-}" ]; then printf '%s\n' "$2" | sed 's/^/    /'; fi
}

# Runs an isql input file with errors merged into the output, in order.
run_isql() {
    "$isql" -q -m -ch UTF8 -i "$1" 2>&1 || true
}

# --- The list itself: three tab-separated fields, known databases, unique ids.
list_errors=$(awk -F'\t' '
    /^#/ || /^[[:space:]]*$/ { next }
    NF != 3 { printf "line %d: %d fields instead of 3\n", NR, NF; next }
    $1 != "main" && $1 != "log" && $1 != "fotos" { printf "line %d: unknown database %s\n", NR, $1 }
    seen[$2]++ { printf "line %d: duplicate id %s\n", NR, $2 }
' "$tsv")
if [ -n "$list_errors" ]; then fail "quoted_sql.tsv is malformed" "$list_errors"; fi

# Writes an isql file that prepares each statement of one database, each
# preceded by a marker row so that errors can be told apart by statement.
# Named parameters become "?" (isql knows no names), except inside quotes.
write_prepare_file() {
    local kind=$1 dbfile=$2 out=$3
    perl -e '
        my ($kind, $dbfile) = @ARGV[0, 1];
        print "CONNECT \x27$dbfile\x27 USER \x27SYSDBA\x27 PASSWORD \x27masterkey\x27;\n";
        print "SET HEADING OFF;\n";
        open(my $in, "<", $ARGV[2]) or die "$ARGV[2]: $!";
        while (my $line = <$in>) {
            chomp $line;
            next if $line =~ /^#/ || $line =~ /^\s*$/;
            my ($db, $id, $sql) = split /\t/, $line, 3;
            next unless defined $sql && $db eq $kind;
            $sql =~ s/[;\s]+$//;
            my @parts = split /(\x27[^\x27]*\x27)/, $sql;
            for (@parts) { s/:[A-Za-z_][A-Za-z0-9_\$]*/?/g unless /^\x27/; }
            $sql = join "", @parts;
            print "SET PLANONLY OFF;\n";
            print "SELECT \x27\@\@stmt $id\x27 FROM RDB\$DATABASE;\n";
            print "SET PLANONLY ON;\n";
            print "$sql;\n";
        }
    ' "$kind" "$dbfile" "$tsv" > "$out"
}

# Reports the statements whose preparation failed, from the marked output.
report_prepare_errors() {
    local label=$1 output=$2
    perl -e '
        my ($label, $tsv) = @ARGV;
        my %sql;
        open(my $in, "<", $tsv) or die;
        while (<$in>) { chomp; my @f = split /\t/, $_, 3; $sql{$f[1]} = $f[2] if @f == 3; }
        my ($id, %err, @order);
        while (my $line = <STDIN>) {
            if ($line =~ /\@\@stmt (\S+)/) { $id = $1; next; }
            next unless defined $id;
            if ($line =~ /^Statement failed|^-|^SQL error|^Dynamic SQL/) {
                unless (exists $err{$id}) { push @order, $id; $err{$id} = ""; }
                $err{$id} .= $line unless $line =~ /^-At line|^Statement failed/;
            }
        }
        for my $i (@order) {
            (my $msg = $err{$i}) =~ s/\s*\n\s*/ /g;
            print "$label $i: $msg\n        $sql{$i}\n";
        }
    ' "$label" "$tsv" < "$output"
}

for charset in UTF8 WIN1252; do
    dir="$work/$charset"
    mkdir -p "$dir"
    for kind in main log fotos; do
        create="$dir/create_$kind.sql"
        cat > "$create" <<EOF
CREATE DATABASE '$dir/$kind.fdb' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET $charset;
INPUT '$root/db/schema_$kind.sql';
COMMIT;
EOF
        out=$(run_isql "$create")
        if printf '%s' "$out" | grep -q 'Statement failed\|error'; then
            fail "db/schema_$kind.sql on a $charset database" "$out"
            continue
        fi

        check="$dir/prepare_$kind.sql"
        write_prepare_file "$kind" "$dir/$kind.fdb" "$check"
        run_isql "$check" > "$dir/prepare_$kind.out"
        errors=$(report_prepare_errors "$charset/$kind" "$dir/prepare_$kind.out")
        count=$(grep -c '@@stmt' "$check" || true)
        if [ -n "$errors" ]; then
            while IFS= read -r first && IFS= read -r sql; do
                fail "$first" "$sql"
            done <<< "$errors"
        else
            printf 'ok   %s/%s: schema created, all %s statements prepare\n' "$charset" "$kind" "$count"
        fi
    done
done

# --- Trigger scenarios, on fresh UTF8 databases. Each case is a statement and
# the state expected after it: the booked places of the 08:00-11:59 block and
# of the 13:00 block (no end time), -1 for an empty count and "none" for a
# missing block, or the LOG rows' count, distinct ids,
# smallest id and whether every row got its moment.
scenario_db="$work/scenario"
mkdir -p "$scenario_db"
cat > "$scenario_db/create.sql" <<EOF
CREATE DATABASE '$scenario_db/main.fdb' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET UTF8;
INPUT '$root/db/schema_main.sql';
COMMIT;
CREATE DATABASE '$scenario_db/log.fdb' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET UTF8;
INPUT '$root/db/schema_log.sql';
COMMIT;
EOF
run_isql "$scenario_db/create.sql" > /dev/null

blocks="SELECT 'state ' || COALESCE((SELECT COALESCE(QTD_AGENDADA, -1) FROM AGENDA_VAGAS WHERE HR_INI = '08:00'), 'none') || ' ' || COALESCE((SELECT COALESCE(QTD_AGENDADA, -1) FROM AGENDA_VAGAS WHERE HR_INI = '13:00'), 'none') FROM RDB\$DATABASE"
logrows="SELECT 'state ' || COUNT(*) || ' ' || COUNT(DISTINCT ID) || ' ' || MIN(ID) || ' ' || IIF(COUNT(DATA_HORA) = COUNT(*), 'dated', 'undated') FROM LOG"
agenda="INSERT INTO AGENDA (CD_AGENDA, CD_UNIDADE, CD_MEDICO, CD_ESPEC, CD_TIPO_VAGA, DATARETORNO, HORA) VALUES"

# database | statement | expected state
cases=$(cat <<EOF
main|INSERT INTO AGENDA_VAGAS (CD_UNIDADE, CD_MEDICO, CD_ESPEC, CD_TIPO_VAGA, DATA, HR_INI, HR_FIM, QTD_VAGAS, QTD_AGENDADA) VALUES (1, '0000001', '001', 1, '2030-01-10', '08:00', '11:59', 10, NULL)|-1 none
main|INSERT INTO AGENDA_VAGAS (CD_UNIDADE, CD_MEDICO, CD_ESPEC, CD_TIPO_VAGA, DATA, HR_INI, HR_FIM, QTD_VAGAS, QTD_AGENDADA) VALUES (1, '0000001', '001', 1, '2030-01-10', '13:00', NULL, 5, 2)|-1 2
main|$agenda (1, 1, '0000001', '001', 1, '2030-01-10', '08:00')|1 2
main|$agenda (2, 1, '0000001', '001', 1, '2030-01-10', '09:30')|2 2
main|$agenda (3, 1, '0000001', '001', 1, '2030-01-10', '17:00')|2 3
main|$agenda (4, 1, '0000001', '001', 1, '2030-01-10', '12:30')|2 3
main|$agenda (5, 1, '0000001', '002', 1, '2030-01-10', '08:00')|2 3
main|$agenda (6, 1, '0000001', '001', 1, '2030-01-11', '08:00')|2 3
main|UPDATE AGENDA SET HORA = '13:00' WHERE CD_AGENDA = 2|1 4
main|UPDATE AGENDA SET FLG_REALIZOU = 'S', NFICHA = 7 WHERE CD_AGENDA = 1|1 4
main|UPDATE AGENDA SET DATARETORNO = '2030-01-11' WHERE CD_AGENDA = 3|1 3
main|DELETE FROM AGENDA WHERE CD_AGENDA = 2|1 2
main|UPDATE AGENDA_VAGAS SET QTD_AGENDADA = NULL WHERE HR_INI = '08:00'|-1 2
main|DELETE FROM AGENDA WHERE CD_AGENDA = 1|0 2
log|INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES ('', 'INCLUIU', 'AGENDA', 'CD_AGENDA=1')|1 1 1 dated
log|INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES ('', 'EXCLUIU', 'AGENDA', 'CD_AGENDA=1')|2 2 1 dated
EOF
)

for kind in main log; do
    probe=$blocks
    [ "$kind" = log ] && probe=$logrows
    {
        printf "CONNECT '%s/%s.fdb' USER 'SYSDBA' PASSWORD 'masterkey';\nSET HEADING OFF;\n" "$scenario_db" "$kind"
        while IFS='|' read -r db statement expected; do
            [ "$db" = "$kind" ] || continue
            printf '%s;\nCOMMIT;\n%s;\n' "$statement" "$probe"
        done <<< "$cases"
    } > "$scenario_db/run_$kind.sql"
    out=$(run_isql "$scenario_db/run_$kind.sql")
    if printf '%s' "$out" | grep -q 'Statement failed'; then
        fail "trigger scenario on the $kind database" "$out"
        continue
    fi
    mapfile -t got < <(printf '%s\n' "$out" | sed -n 's/^state \(.*\)$/\1/p' | sed 's/[[:space:]]*$//')
    i=0
    before=$failures
    while IFS='|' read -r db statement expected; do
        [ "$db" = "$kind" ] || continue
        if [ "${got[$i]:-<none>}" != "$expected" ]; then
            fail "trigger scenario: after \"$statement\"" "expected \"$expected\", got \"${got[$i]:-<none>}\""
        fi
        i=$((i + 1))
    done <<< "$cases"
    if [ "$failures" -eq "$before" ]; then
        printf 'ok   scenario/%s: all %s cases hold\n' "$kind" "$i"
    fi
done

if [ "$failures" -gt 0 ]; then
    printf '%d failure(s)\n' "$failures"
    exit 1
fi
printf 'all checks passed\n'
