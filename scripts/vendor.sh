#!/usr/bin/env bash
# Copies the published browser libraries (pinned by package-lock.json) into the files folder
# under the names the page head loads.
set -euo pipefail
cd "$(dirname "$0")/.."
N=node_modules
D=web/files
mkdir -p "$D/js" "$D/css"
cp "$N/jquery/dist/jquery.js" "$D/js/jquery.js"
cp "$N/jquery/dist/jquery.min.js" "$D/js/jquery.min.js"
cp "$N/jquery.maskedinput/src/jquery.maskedinput.js" "$D/js/jquery.maskedinput.js"
cp "$N/humane-js/humane.min.js" "$D/js/humane.min.js"
cp "$N/humane-js/themes/original.css" "$D/css/humane.css"
cp "$N/inputmask/dist/jquery.inputmask.min.js" "$D/js/jquery.inputmask.min.js" 2>/dev/null \
  || cp "$N/inputmask/dist/inputmask.min.js" "$D/js/jquery.inputmask.min.js"
# The page head asks for this file name; the content is the newest 1.9 release on npm.
cp "$N/autonumeric/autoNumeric.js" "$D/js/autoNumeric-1.9.35.js"
cp "$N/tooltipster/dist/js/tooltipster.bundle.min.js" "$D/js/tooltipster.bundle.min.js"
cp "$N/tooltipster/dist/css/tooltipster.bundle.css" "$D/css/tooltipster.bundle.css"
cp "$N/htmx.org/dist/htmx.min.js" "$D/js/htmx.min.js"
