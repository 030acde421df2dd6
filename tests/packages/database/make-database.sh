#!/bin/sh
# Builds the database test package in the current folder: its stream files of random bytes, the
# package made by wixl, then its Property table made again with a Value column that may be empty
# (wixl and msitools refuse an empty value in the usual table) and one row STORED_EMPTY that uses
# it; last the Property table as msitools exports it, for the tests to compare with.
# Usage: make-database.sh WIXL MSIINFO MSIBUILD SOURCE.wxs OUTPUT.msi OUTPUT.idt
set -eu
wixl=$1 msiinfo=$2 msibuild=$3 source=$4 package=$5 export=$6

head -c 1048576 /dev/urandom > exact.bin
: > empty.bin
head -c 2621447 /dev/urandom > large.bin
"$wixl" -o "$package" "$source"

rows=$("$msiinfo" export "$package" Property | tail -n +4 | tr -d '\r')
"$msibuild" "$package" -q 'DROP TABLE `Property`'
"$msibuild" "$package" -q 'CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR LOCALIZABLE PRIMARY KEY `Property`)'
tab=$(printf '\t')
printf '%s\n' "$rows" | while IFS="$tab" read -r name value; do
    "$msibuild" "$package" -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('$name', '$value')"
done
"$msibuild" "$package" -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('STORED_EMPTY', '')"
"$msiinfo" export "$package" Property > "$export"
