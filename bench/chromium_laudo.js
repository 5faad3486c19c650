// Anchor of the laboratory report benchmark: a warm headless Chromium printing the report of the
// demo's largest request as HTML (the same header, groups, 17 results with reference values and
// previous results, the footer with the signature on every page, Letter paper). One browser and
// one page for the whole run; each iteration sets the content and prints it.
//
//   NODE_PATH=node_modules node bench/chromium_laudo.js [iterations]
// Prints one JSON line: {"laudo_ms": ..., "iteracoes": N}.
'use strict';
const { chromium } = require('playwright-core');
const os = require('os');
const path = require('path');
const fs = require('fs');

const N = Number(process.argv[2] || 20);
// The demo's signature picture of professional 1 (a PNG), from the photo database's script.
const ASSINATURA = Buffer.from(/VALUES \(1, X'([0-9A-F]+)'\)/.exec(
  fs.readFileSync(path.join(__dirname, '..', 'db', 'demo_fotos.sql'), 'utf8'))[1], 'hex').toString('base64');

const grupos = [
  ['IMUNOLOGIA / HORMÔNIOS', 'SORO', [['TSH - HORMÔNIO TIREOESTIMULANTE', '2,10', 'µUI/mL', '0,45 a 4,50 µUI/mL', 'Resultado Anterior:  07/12/26 (2,30)']]],
  ['URINÁLISE', 'URINA (JATO MÉDIO)', [['Resultado..........', '1,020', '', '1,005 a 1,030', ''], ['Resultado..........', '6,0', '', '5,0 a 7,0', ''],
    ['Resultado..........', 'NEGATIVO', '', 'NEGATIVO', ''], ['Resultado..........', 'NEGATIVO', '', 'NEGATIVO', ''], ['Resultado..........', '4.000 /mL', '', 'ATÉ 10.000 /mL', '']]],
  ['BIOQUÍMICA', 'SORO', [['GLICOSE EM JEJUM', '94', 'mg/dL', 'NORMAL: 70 a 99 mg/dL<br>PRÉ-DIABETES: 100 a 125 mg/dL<br>DIABETES: igual ou acima de 126 mg/dL', 'Resultado Anterior:  07/12/26 (101*)  17/06/26 (97)  10/11/25 (92)'],
    ['HEMOGLOBINA GLICADA (HbA1c)', '5,4', '%', '4,0 a 5,6 %', 'Resultado Anterior:  17/06/26 (5,6)'], ['COLESTEROL TOTAL', '182', 'mg/dL', 'DESEJÁVEL: abaixo de 190 mg/dL', 'Resultado Anterior:  17/06/26 (201*)'],
    ['TRIGLICERÍDEOS', '<b>155*</b>', 'mg/dL', 'DESEJÁVEL: abaixo de 160 mg/dL', 'Resultado Anterior:  17/06/26 (140)'], ['CREATININA', '0,82', 'mg/dL', '0,60 a 1,10 mg/dL', 'Resultado Anterior:  17/06/26 (0,80)']]],
  ['HEMATOLOGIA', 'SANGUE TOTAL (EDTA)', [['HEMÁCIAS', '4,62', 'milhões/mm³', '4,00 a 5,20 milhões/mm³', ''], ['HEMOGLOBINA', '<b>11,4*</b>', 'g/dL', '12,0 a 15,5 g/dL', ''],
    ['HEMATÓCRITO', '<b><u>35,1*</u></b>', '%', '36 a 46 %', ''], ['LEUCÓCITOS', '7.000', '/mm³', '4.000 a 11.000 /mm³', ''], ['NEUTRÓFILOS', '45% &nbsp; 3150', '/mm³', '40 a 70 % (1.600 a 7.700 /mm³)', ''],
    ['PLAQUETAS', '<u>238.000</u>', '/mm³', '150.000 a 450.000 /mm³', '']]],
];

function laudo() {
  const hoje = new Date();
  const data = hoje.toLocaleDateString('pt-BR');
  let corpo = '';
  grupos.forEach(([nome, material, linhas], i) => {
    corpo += `<section class="${i === 1 ? 'nova' : ''}"><div class="grupo"><small>Material: ${material}</small><h2>${nome}</h2></div>`;
    for (const [exame, res, un, ref, ant] of linhas) {
      corpo += `<div class="linha"><span class="ex">${exame}</span><span class="res">${res}</span><span class="un">${un}</span>` +
        `<span class="ref">${ref}</span><span class="uref">${un}</span>${ant ? `<div class="ant">${ant}</div>` : ''}</div>`;
    }
    corpo += '<div class="rodape-ex">Método: AUTOMATIZADO &nbsp; Material: ' + material + '</div></section>';
  });
  return `<!doctype html><html><head><meta charset="utf-8"><style>
    @page { size: Letter; margin: 44.75mm 6.35mm 69.35mm; }
    body { font: 10pt "DejaVu Sans Mono", monospace; margin: 0; }
    .cab { position: fixed; top: -38.4mm; left: 0; right: 0; height: 38.4mm; border-bottom: 0.75pt solid #000; }
    .rod { position: fixed; bottom: -63mm; left: 0; right: 0; height: 63mm; border-top: 0.75pt solid #000; }
    .rod img { height: 13.2mm; display: block; margin: 4mm auto; } .rod small { font-size: 8pt; }
    section.nova { break-before: page; } .grupo { border-top: 0.5pt solid #000; break-after: avoid; }
    h2 { font: bold 12pt "Liberation Serif", serif; margin: 0; }
    .linha { position: relative; min-height: 10.3mm; break-inside: avoid; }
    .ex { position: absolute; left: 8mm; } .res { position: absolute; left: 101mm; width: 23mm; text-align: right; }
    .un { position: absolute; left: 125mm; } .ref { position: absolute; left: 155mm; width: 28mm; text-align: right; font-size: 8pt; }
    .uref { position: absolute; left: 184mm; font-size: 8pt; } .ant { position: absolute; top: 5mm; left: 13mm; font-size: 8pt; }
    .rodape-ex { font-size: 8pt; margin-left: 13mm; min-height: 14.8mm; }
  </style></head><body>
  <div class="cab">LABORATÓRIO MUNICIPAL DE ANÁLISES CLÍNICAS &nbsp; CNPJ: 46.137.000/0005-62<br>Convênio: SUS &nbsp; Dt Nascto:<br>
  Paciente: MARIA DA CONCEIÇÃO SILVA SANTOS 12/04/1985 Idade: 41 anos<br>Unidade Req.: UBS CENTRO<br>Médico: ANA PAULA FERREIRA LIMA<br>
  Nr.Requisição: 20000006300 Data: ${data} 07:15 Retirar em: ${data}<br><small>DESCRIÇÃO DO EXAME &nbsp; VALORES OBTIDOS &nbsp; VALORES NORMAIS</small></div>
  <div class="rod">ONDARIA, ${data}<br>Dra. Marina Costa Lima<br>Biomédica - CRBM 12345<br><img src="data:image/png;base64,${ASSINATURA}">
  <small>Marvento S/C Ltda. - Software &nbsp; Emitido em ${data} ${hoje.toLocaleTimeString('pt-BR')}</small></div>
  ${corpo}</body></html>`;
}

// Each print writes a new file; they go with the folder at the end, as in bench_laudo.
let seq = 0;
(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
  const page = await browser.newPage();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ondaria-bench-laudo-'));
  try {
    const html = laudo();
    const imprime = async () => {
      const arquivo = path.join(dir, `laudo-${++seq}.pdf`);
      await page.setContent(html, { waitUntil: 'load' });
      await page.pdf({ path: arquivo, format: 'Letter', printBackground: false, preferCSSPageSize: true });
    };
    for (let i = 0; i < 3; ++i) await imprime();
    const t0 = process.hrtime.bigint();
    for (let i = 0; i < N; ++i) await imprime();
    const laudo_ms = Number(process.hrtime.bigint() - t0) / 1e6 / N;
    console.log(JSON.stringify({ laudo_ms, iteracoes: N }));
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
