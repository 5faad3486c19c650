// Anchor for the report benchmarks: a warm headless Chromium printing the same documents as
// HTML to PDF. One browser and one page are kept for the whole run; each iteration sets the
// page content (so layout is redone, as the in-process engine redoes it) and prints it.
//
//   NODE_PATH=node_modules node bench/chromium_pdf.js [iterations]
// Prints one JSON line: {"tabela150_ms": ..., "comprovante_ms": ..., "guia_ms": ..., "iteracoes": N}.
'use strict';
const { chromium } = require('playwright-core');
const os = require('os');
const path = require('path');
const fs = require('fs');

const N = Number(process.argv[2] || 20);

function tabela(linhas) {
  const hoje = new Date().toLocaleDateString('pt-BR');
  let corpo = '';
  for (let i = 1; i <= linhas; ++i) {
    const d = String(1 + (i % 28)).padStart(2, '0');
    const v = (1000 + i * 1.25).toLocaleString('pt-BR', { minimumFractionDigits: 2 });
    corpo += `<tr><td>${i}</td><td>PACIENTE DE DEMONSTRACAO ${i}</td><td>${i % 2 ? 'UBS CENTRO' : 'UBS VILA NOVA'}</td>` +
      `<td>${d}/03/2027</td><td class="n">${v}</td></tr>`;
  }
  return `<!doctype html><html><head><meta charset="utf-8"><style>
    @page { size: A4; margin: 6.35mm; }
    body { font: 9pt "Liberation Sans", Arial, sans-serif; margin: 0; }
    h1 { font-size: 14pt; margin: 0 0 2mm; } .data { float: right; }
    table { width: 100%; border-collapse: collapse; } thead { display: table-header-group; }
    th { text-align: left; border-bottom: 0.75pt solid #000; } td { height: 5mm; padding: 0; }
    .n { text-align: right; }
  </style></head><body><h1>Relação de atendimentos <span class="data">${hoje}</span></h1>
  <table><thead><tr><th>Código</th><th>Nome</th><th>Unidade</th><th>Data</th><th class="n">Valor</th></tr></thead>
  <tbody>${corpo}</tbody></table></body></html>`;
}

function comprovante() {
  return `<!doctype html><html><head><meta charset="utf-8"><style>
    @page { size: A4; margin: 6.35mm; } body { font: 10pt "DejaVu Sans Mono", monospace; margin: 0; width: 87mm; }
    .r { border-top: 0.125pt dotted #000; margin: 1mm 0; } p { margin: 0 0 2mm 3.5mm; }
  </style></head><body><div class="r"></div><p>UBS CENTRO</p><div class="r"></div>
  <p>Paciente: 1234</p><p>&nbsp; MARIA DAS DORES SILVA</p><p>Medico: 0001</p><p>&nbsp; JOAO CARLOS PEREIRA</p>
  <p>Consulta marcada para:</p><p>Data: 05/03/2027 &nbsp; Hora: 14:30</p><p>Sala: ________</p>
  <p style="text-align:center;margin-top:8mm">____________________</p><p style="font-size:8pt;margin-left:17mm">Funcionario</p>
  <div class="r"></div><p>UBS CENTRO</p><p>RUA DAS FLORES,100</p></body></html>`;
}

// The built-in referral guide: Letter, a centred header, the referral and counter-referral parts.
function guia() {
  const campo = (r, v) => `<div class="l"><b>${r}</b> <span>${v}</span></div>`;
  const linhas = (n) => '<div class="linha"></div>'.repeat(n);
  return `<!doctype html><html><head><meta charset="utf-8"><style>
    @page { size: Letter; margin: 6.35mm; } body { font: 10pt "Liberation Serif", serif; margin: 0; }
    .cab { text-align: center; } .cab h1 { font-size: 18pt; margin: 1mm 0 4mm; } .cab p { margin: 0.5mm 0; }
    .cab .t { font-size: 14pt; font-weight: bold; } h2 { font-size: 14pt; margin: 3mm 0 2mm 4mm; }
    .l { margin: 1.2mm 4mm; } .l span { font-family: "DejaVu Sans Mono", monospace; }
    .m { margin: 1mm 4mm; height: 13mm; font-family: "DejaVu Sans Mono", monospace; }
    .linha { border-top: 0.75pt solid #000; margin: 6.5mm 4mm 0; } .ass { margin: 6mm 4mm; font-size: 8pt; text-align: right; }
    .rod { position: fixed; bottom: 0; font-size: 8pt; margin-left: 4mm; }
  </style></head><body><div class="cab"><h1>SECRETARIA DE ESTADO DA SAÚDE</h1>
  <p style="font-size:14pt">DIRETORIA REGIONAL DE SAÚDE DE ONDARIA</p><p style="font-size:12pt">PRAÇA DA MATRIZ, 100 - CENTRO - FONE (18) 3321-4000</p>
  <p class="t">GUIA DE ENCAMINHAMENTO</p><p class="t">REFERÊNCIA E CONTRA REFERÊNCIA</p></div>
  <h2>REFERÊNCIA</h2>${campo('Do', 'UBS CENTRO')}${campo('Para', 'CENTRO DE ESPECIALIDADES MEDICAS DE ONDARIA')}
  ${campo('I - Identificação - Prontuário Nº', '1 &nbsp; C.N.S.: 898001012345671')}${campo('Nome', 'MARIA DA CONCEICAO SILVA SANTOS &nbsp; Data Nascimento 12/04/1985')}
  ${campo('Idade', '41A 10M 21D &nbsp; Sexo F &nbsp; Cor PARDA')}${campo('Profissão', 'PROFESSORA &nbsp; Procedência BRASIL')}
  ${campo('Endereço de Residência', 'RUA DAS PALMEIRAS,145')}${campo('Ponto de Referência', 'PROXIMO A ESCOLA ESTADUAL')}${campo('Acompanhante', 'JOSE CARLOS SANTOS')}
  <div class="l"><b>II - Resumo da História Clínica e Exames já Realizados</b></div><div class="m">PACIENTE COM DOR PRECORDIAL AOS ESFORCOS HA 3 MESES, PIORA PROGRESSIVA.</div>
  <div class="l"><b>III - Hipótese Diagnóstica</b></div><div class="m">ANGINA ESTAVEL?</div>
  <div class="l"><b>IV - Solicitação</b></div><div class="m">AVALIACAO CARDIOLOGICA.</div>
  <div class="l">Data <b>____/____/_________</b></div><div class="ass">Assinatura e Carimbo</div>
  <h2>CONTRA REFERÊNCIA</h2><div class="l">Do ____________________ Para ____________________</div>
  <div class="l"><b>I - Relatório e Orientações</b></div>${linhas(5)}
  <div class="l">Data <b>____/____/_________</b></div><div class="ass">Assinatura e Carimbo</div>
  <div class="rod">OBS.: 1a.Via Anexar: Prestação de Contas do SUDS/R - 2a.Via Encaminhar a Unidade Requisitante, através do Paciente</div>
  </body></html>`;
}

// Each print writes a new file and the previous one is removed, as in bench_relatorios.
let seq = 0;
async function mede(page, html, base) {
  const imprime = async () => {
    const arquivo = `${base}-${++seq}.pdf`;
    await page.setContent(html, { waitUntil: 'load' });
    await page.pdf({ path: arquivo, printBackground: false, preferCSSPageSize: true });
    fs.unlinkSync(arquivo);
  };
  for (let i = 0; i < 3; ++i) await imprime();  // warm-up
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < N; ++i) await imprime();
  return Number(process.hrtime.bigint() - t0) / 1e6 / N;
}

(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
  const page = await browser.newPage();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ondaria-bench-chromium-'));
  try {
    const tabela150_ms = await mede(page, tabela(150), path.join(dir, 'tabela150'));
    const comprovante_ms = await mede(page, comprovante(), path.join(dir, 'comprovante'));
    const guia_ms = await mede(page, guia(), path.join(dir, 'guia'));
    console.log(JSON.stringify({ tabela150_ms, comprovante_ms, guia_ms, iteracoes: N }));
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
