// Layout archives of the session's report object: export, import and unpacking.
#include "reports/arquivo_layout.hpp"

#include <fstream>
#include <random>
#include <set>

#include "base/registro.hpp"
#include "base/texto.hpp"
#include "data/u_configuracao.hpp"
#include "data/u_pacote_xml.hpp"
#include "reports/ReportClass.hpp"
#include "reports/arquivo_7z.hpp"

namespace ondaria {

namespace fs = std::filesystem;

// Only ASCII letters, digits and underscore count, so an accepted name holds no dot, slash or
// back-slash. For example, "REL_01" passes, while "../X" and "A.B" fail.
bool NomeDeArquivoValido(std::string_view nome) {
    if (nome.empty() || nome.size() > 60) return false;
    for (const char c : nome)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

namespace {

/// A folder of its own under the cache folder, new for every call: members of an older archive
/// can never be taken for those of this one.
fs::path pasta_nova(const std::string& base, const std::string& prefixo) {
    // `create_directory` answers false when the folder already exists, so a name that collides is
    // retried with fresh random numbers. The name is the prefix, a dash, a 32-bit number and a
    // 16-bit number. After 20 collisions the call throws.
    fs::create_directories(base);
    std::random_device rd;
    for (int tentativa = 0; tentativa < 20; ++tentativa) {
        const fs::path p = fs::path(base) / (prefixo + "-" + std::to_string(rd()) + std::to_string(rd() & 0xFFFF));
        if (fs::create_directory(p)) return p;
    }
    throw std::runtime_error("não foi possível criar uma pasta de trabalho");
}

// The file is truncated first. The stream state is checked after the write, so a failed open or a
// short write both throw, naming only the file.
void grava(const fs::path& arquivo, const std::string& conteudo) {
    std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
    out.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    if (!out) throw std::runtime_error("não foi possível gravar " + arquivo.filename().string());
}

// A member name of ours: a name and the extension ".XML" or ".RTM" (either case).
bool membro_aceito(const std::string& nome) {
    // The extension is taken from the last dot, so "A.B.XML" leaves the base "A.B", which the dot
    // makes invalid. A bare ".xml" leaves an empty base and is refused too.
    const size_t ponto = nome.rfind('.');
    if (ponto == std::string::npos) return false;
    const std::string ext = maiusculas(nome.substr(ponto));
    return (ext == ".XML" || ext == ".RTM") && NomeDeArquivoValido(std::string_view(nome).substr(0, ponto));
}

// Falha derives from no exception class: each caller catches it before `std::exception` to keep
// the `Resultado` it carries.
struct Falha {
    ImportacaoLayout::Resultado resultado;
    std::string motivo;
};

/// Checks an archive before anything of it touches the disk, unpacks it into a fresh folder and
/// checks what came out. Answers the member names by upper-case name.
std::map<std::string, fs::path> desempacota_verificado(const fs::path& arquivo, const fs::path& pasta) {
    using R = ImportacaoLayout::Resultado;
    // The `error_code` form makes a missing file a refusal instead of an exception. Size, type and
    // signature are all checked before 7zz runs.
    std::error_code ec;
    const auto tamanho = fs::file_size(arquivo, ec);
    if (ec || !fs::is_regular_file(arquivo)) throw Falha{R::ArquivoInvalido, "arquivo ausente"};
    if (tamanho > kMaxArquivoLayout) throw Falha{R::ArquivoInvalido, "arquivo maior que o limite"};
    if (!TemAssinatura7z(arquivo)) throw Falha{R::ArquivoInvalido, "não é um arquivo 7z"};
    const std::string& senha = chaves_cifra().senha_arquivo_layout;
    std::vector<Membro7z> membros;
    // Any 7zz error, a wrong password among them, becomes `ArquivoInvalido` with 7zz's message as
    // the reason.
    try {
        membros = Lista7z(arquivo, senha);
    } catch (const std::exception& e) {
        throw Falha{R::ArquivoInvalido, e.what()};
    }
    if (membros.empty()) throw Falha{R::ArquivoInvalido, "arquivo vazio"};
    if (membros.size() > kMaxMembrosLayout) throw Falha{R::ArquivoInvalido, "membros demais"};
    uint64_t total = 0;
    std::set<std::string> nomes;
    for (const Membro7z& m : membros) {
        if (m.pasta || m.especial) throw Falha{R::ArquivoInvalido, "membro que não é arquivo simples"};
        // The export always encrypts: a member in the clear was not packed by it.
        if (!m.cifrado) throw Falha{R::ArquivoInvalido, "membro sem senha: " + m.nome};
        if (!membro_aceito(m.nome)) throw Falha{R::ArquivoInvalido, "membro de nome inesperado"};
        // Names are compared in upper case because the result map is keyed that way. "a.xml" and
        // "A.XML" would otherwise collapse into one entry.
        if (!nomes.insert(maiusculas(m.nome)).second) throw Falha{R::ArquivoInvalido, "membro repetido"};
        total += m.tamanho;
        // Both the running total and each member alone are checked. Members of 5 MiB and 4 MiB
        // pass one by one but fail on the total of 9 MiB. Checking the member alone also catches a
        // size so large that the sum wraps around.
        if (m.tamanho > kMaxConteudoLayout || total > kMaxConteudoLayout)
            throw Falha{R::ArquivoInvalido, "conteúdo maior que o limite"};
    }
    try {
        Desempacota7z(arquivo, pasta, senha);
    } catch (const std::exception& e) {
        throw Falha{R::ArquivoInvalido, e.what()};
    }
    // What came out must be what the listing promised: plain files of those names and sizes.
    std::map<std::string, fs::path> saida;
    total = 0;
    // Only the top level is read: a folder that 7zz created is not a regular file and refuses the
    // archive. Sizes are summed again from the disk instead of trusted from the listing.
    for (const auto& entrada : fs::directory_iterator(pasta)) {
        const std::string nome = entrada.path().filename().string();
        if (!entrada.is_regular_file() || entrada.is_symlink() || !nomes.count(maiusculas(nome)))
            throw Falha{R::ArquivoInvalido, "conteúdo diferente da lista"};
        total += entrada.file_size();
        if (total > kMaxConteudoLayout) throw Falha{R::ArquivoInvalido, "conteúdo maior que o limite"};
        saida[maiusculas(nome)] = entrada.path();
    }
    return saida;
}

void log_falha(const std::string& o) {
    registro::aviso("relatório: importação de layout recusada: " + o);
}

}  // namespace

fs::path TReportClass::Rel_SalvarLayoutArquivo(TppReport& RELATORIO, const std::string& TITULO,
                                               const std::string& FORMULARIONOME) {
    // The upper-cased name becomes file names inside the archive, so it must pass the name check
    // before anything is written.
    const std::string relatorio = maiusculas(RELATORIO.Name);
    if (!NomeDeArquivoValido(relatorio)) throw std::runtime_error("nome de relatório impróprio para arquivo");
    const fs::path pasta = pasta_nova(Path, "exporta");
    std::vector<std::string> membros;

    // Pipelines, kept unique on (name, dataset), and one file per dataset.
    std::vector<std::vector<std::string>> pipes;
    std::set<std::pair<std::string, std::string>> vistos;
    std::set<std::string> arquivos;
    for (const TppDBPipeline* p : RELATORIO.Pipelines) {
        if (!p || !p->DataSource) continue;
        const TUniClientDataSet& ds = *p->DataSource;
        const std::string nome_ds = maiusculas(ds.name);
        if (!NomeDeArquivoValido(nome_ds)) throw std::runtime_error("nome de dataset impróprio para arquivo");
        // A pipeline repeated with the same name and dataset is listed once. Two pipelines over
        // one dataset both get rows, but the dataset gets a single XML file, guarded by
        // `arquivos`.
        if (!vistos.emplace(maiusculas(p->Name), nome_ds).second) continue;
        // The row follows the five PIPE.XML columns; NAMEFORM and TYPEFORM stay empty on export.
        pipes.push_back({maiusculas(p->Name), p->UserName, nome_ds, "", ""});
        const std::string arq = nome_ds + ".XML";
        if (!arquivos.insert(arq).second) continue;
        // Datasets with field objects of their own give their structure; the others, and always
        // the logo, their rows as sample data.
        const bool persistentes = !ds.fields().empty() && ds.fields().front()->persistent;
        grava(pasta / arq, PacoteXML(ds, persistentes && nome_ds != "CDSLOGO"));
        membros.push_back(arq);
    }
    grava(
        pasta / (relatorio + "PIPE.XML"),
        PacoteXMLTextos(
            {{"NAMEPIPELINE", 50}, {"USERPIPELINE", 50}, {"DATASET", 50}, {"NAMEFORM", 50}, {"TYPEFORM", 50}}, pipes));
    membros.push_back(relatorio + "PIPE.XML");
    // CABREL.XML keeps the report name as written, not upper-cased; the import upper-cases it when
    // comparing.
    grava(pasta / "CABREL.XML", PacoteXMLTextos({{"FORMNAME", 100}, {"REPORTNAME", 100}, {"REPORTTITLE", 100}},
                                                {{FORMULARIONOME, RELATORIO.Name, TITULO}}));
    membros.push_back("CABREL.XML");
    // Templates hold no handlers: the program binds them by component name.
    RELATORIO.save_template_file(pasta / (relatorio + ".RTM"));
    membros.push_back(relatorio + ".RTM");

    // The archive name comes from the current time. While a file of that name exists in Path, a
    // counter suffix is added (-2, -3, …) with the time taken again. Path is joined to the name as
    // plain text.
    std::string nome = "Report-" + format_datetime(DateTime::now(), "hhmmss.zzz");
    for (int n = 2; fs::exists(Path + nome + ".7z"); ++n)
        nome = "Report-" + format_datetime(DateTime::now(), "hhmmss.zzz") + "-" + std::to_string(n);
    const fs::path arquivo = Path + nome + ".7z";
    Empacota7z(arquivo, pasta, membros, chaves_cifra().senha_arquivo_layout);
    // A failure to remove the work folder is ignored: the archive is already written.
    std::error_code ec;
    fs::remove_all(pasta, ec);
    return arquivo;
}

// Loading into a fresh report and saving again makes the stored template the one this engine
// writes, not the archive's own bytes. The result goes to <NAME>_NEW.RTM in Path and overwrites
// any earlier one.
fs::path TReportClass::Rel_AtribuiMetodosLayout(const TppReport& ORIGINAL, const fs::path& ARQUIVO) {
    TppReport rascunho(ORIGINAL.Name);
    rascunho.load_template_file(ARQUIVO);
    // The designer may have renamed the report; it stays the original's.
    rascunho.Name = ORIGINAL.Name;
    fs::create_directories(Path);
    const fs::path novo = Path + maiusculas(ORIGINAL.Name) + "_NEW.RTM";
    rascunho.save_template_file(novo);
    return novo;
}

ImportacaoLayout TReportClass::Rel_ImportarArquivoLayout(const fs::path& ARQUIVO, const std::string& ORIGEM,
                                                         const std::string& FORMULARIO, const TppReport& ORIGINAL) {
    using R = ImportacaoLayout::Resultado;
    ImportacaoLayout r;
    fs::path pasta;
    try {
        // `pasta` is declared outside the try, so the cleanup at the end runs on every outcome; it
        // stays empty when `pasta_nova` throws.
        pasta = pasta_nova(Path, "VELTOREL");
        const auto membros = desempacota_verificado(ARQUIVO, pasta);
        const auto cab = membros.find("CABREL.XML");
        if (cab == membros.end()) throw Falha{R::SemCabecalho, "sem CABREL.XML"};
        PacoteLido lido;
        try {
            lido = LePacoteXML(le_arquivo(cab->second));
        } catch (const std::exception& e) {
            throw Falha{R::SemCabecalho, e.what()};
        }
        if (lido.linhas.empty()) throw Falha{R::SemCabecalho, "CABREL.XML sem registro"};
        // Gives the trimmed, upper-cased value of a field of the header's first row, or an empty
        // text when the field is absent.
        auto campo = [&](const char* n) {
            const auto it = lido.linhas.front().find(n);
            return it == lido.linhas.front().end() ? std::string() : maiusculas(apara(it->second));
        };
        const std::string form = campo("FORMNAME"), relatorio = campo("REPORTNAME");
        // The match is case-insensitive against either the origin or the form name. An empty
        // FORMNAME never matches.
        const bool do_formulario = !form.empty() && (form == maiusculas(ORIGEM) || form == maiusculas(FORMULARIO));
        if (!do_formulario || relatorio != maiusculas(ORIGINAL.Name))
            throw Falha{R::OutroRelatorio, "de outra origem ou relatório"};
        // The report's name names a file: a name only.
        if (!NomeDeArquivoValido(relatorio)) throw Falha{R::OutroRelatorio, "nome de relatório impróprio"};
        // Nothing but what the export writes: the header, the pipelines, one file per dataset
        // they name and the template.
        std::set<std::string> esperados = {"CABREL.XML", relatorio + "PIPE.XML", relatorio + ".RTM"};
        // Without a PIPE.XML, only the header and the template are allowed; a PIPE.XML that fails
        // to parse refuses the whole archive.
        if (const auto pipe = membros.find(relatorio + "PIPE.XML"); pipe != membros.end()) {
            PacoteLido pipes;
            try {
                pipes = LePacoteXML(le_arquivo(pipe->second));
            } catch (const std::exception& e) {
                throw Falha{R::ArquivoInvalido, std::string("lista de pipelines ilegível: ") + e.what()};
            }
            for (const auto& linha : pipes.linhas)
                if (const auto ds = linha.find("DATASET"); ds != linha.end() && !apara(ds->second).empty())
                    esperados.insert(maiusculas(apara(ds->second)) + ".XML");
        }
        // A single extra member refuses the import: a NOTAS.XML that no pipeline row names, for
        // example.
        for (const auto& [nome, caminho] : membros)
            if (!esperados.count(nome)) throw Falha{R::ArquivoInvalido, "membro inesperado: " + nome};
        const auto rtm = membros.find(relatorio + ".RTM");
        if (rtm == membros.end()) throw Falha{R::SemModelo, "sem o modelo " + relatorio + ".RTM"};
        fs::path novo;
        try {
            novo = Rel_AtribuiMetodosLayout(ORIGINAL, rtm->second);
        } catch (const std::exception& e) {
            throw Falha{R::ModeloInvalido, e.what()};
        }
        // The answer carries the re-saved _NEW.RTM, read back as text.
        r.layout = le_arquivo(novo);
        r.resultado = R::Ok;
    } catch (const Falha& f) {
        r.resultado = f.resultado;
        r.motivo = f.motivo;
    } catch (const std::exception& e) {
        r.resultado = R::ArquivoInvalido;
        r.motivo = e.what();
    }
    // Only the log sees the reason; the caller gets it in `motivo`.
    if (!r.ok()) log_falha(r.motivo);
    std::error_code ec;
    if (!pasta.empty()) fs::remove_all(pasta, ec);
    return r;
}

// With TIPO "N" the archive is checked and unpacked into a fixed TEMPREL folder under Path; any
// other TIPO reads what an earlier call left there. The folder is not removed, so the returned
// template path stays usable until the next "N". Every failure answers an empty path.
fs::path TReportClass::Rel_CarregarLayoutArquivo(const fs::path& ARQUIVO, const std::string& TIPO) {
    const fs::path pasta = fs::path(Path) / "TEMPREL";
    try {
        std::map<std::string, fs::path> membros;
        if (TIPO == "N") {
            // Unpacked afresh: whatever an earlier archive left is gone first.
            std::error_code ec;
            fs::remove_all(pasta, ec);
            fs::create_directories(pasta);
            membros = desempacota_verificado(ARQUIVO, pasta);
        } else {
            // Nothing has been unpacked yet: there is no template to give.
            if (!fs::is_directory(pasta)) return {};
            for (const auto& e : fs::directory_iterator(pasta))
                if (e.is_regular_file() && !e.is_symlink())
                    membros[maiusculas(e.path().filename().string())] = e.path();
        }
        const auto cab = membros.find("CABREL.XML");
        if (cab == membros.end()) return {};
        const PacoteLido lido = LePacoteXML(le_arquivo(cab->second));
        if (lido.linhas.empty()) return {};
        const auto it = lido.linhas.front().find("REPORTNAME");
        const std::string relatorio = it == lido.linhas.front().end() ? std::string() : maiusculas(apara(it->second));
        // REPORTNAME picks the file to return, so it must pass the name check; an empty or odd
        // name answers an empty path.
        if (!NomeDeArquivoValido(relatorio)) return {};
        const auto rtm = membros.find(relatorio + ".RTM");
        return rtm == membros.end() ? fs::path() : rtm->second;
    } catch (const Falha& f) {
        log_falha(f.motivo);
    } catch (const std::exception& e) {
        log_falha(e.what());
    }
    return {};
}

}  // namespace ondaria
