// Sample: renders a report template to PDF with rows given as JSON, outside any session.
//
//   build/reports/renderiza_modelo reports/exemplos/lista.json reports/exemplos/lista_dados.json /tmp/lista.pdf
//
// The data file maps each pipeline name to its rows: {"Itens": [{"NOME": "…", "VALOR": 1.5}, …]}.
// Field types come from the first row: whole numbers, numbers, texts; a text "dd/mm/yyyy" is a date.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "reports/relatorio.hpp"

using namespace ondaria;

// Exit codes: 2 for a wrong argument count, 1 for any exception while loading, reading or
// printing, 0 on success.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "uso: " << argv[0] << " MODELO.json DADOS.json SAIDA.pdf\n";
        return 2;
    }
    try {
        TppReport rel;
        rel.load_template_file(argv[1]);
        std::ifstream f(argv[2]);
        auto dados = nlohmann::json::parse(f);
        // Each pipeline holds a raw pointer to its dataset. Both vectors keep their objects alive
        // until `print_to_pdf` has finished.
        std::vector<std::unique_ptr<TUniClientDataSet>> conjuntos;
        std::vector<std::unique_ptr<TppDBPipeline>> pipelines;
        for (auto& [nome, linhas] : dados.items()) {
            auto ds = std::make_unique<TUniClientDataSet>(nome);
            std::vector<FieldDef> defs;
            // An empty row list creates a dataset with no fields, and no rows are appended.
            if (!linhas.empty())
                for (auto& [campo, v] : linhas.front().items()) {
                    // Only the first row sets the types: 3 gives Integer, 1.5 gives Float, a text
                    // that `parse_date` accepts gives Date, and any other value gives String, 200
                    // wide.
                    FieldType t = v.is_number_integer()                               ? FieldType::Integer
                                  : v.is_number()                                     ? FieldType::Float
                                  : v.is_string() && parse_date(v.get<std::string>()) ? FieldType::Date
                                                                                      : FieldType::String;
                    defs.push_back({campo, t, t == FieldType::String ? 200 : 0});
                }
            ds->create_dataset(defs);
            for (auto& l : linhas) {
                ds->append();
                for (auto& [campo, v] : l.items()) {
                    Field& fl = ds->field_by_name(campo);
                    // A null value leaves the field unset for that row.
                    if (v.is_null()) continue;
                    if (fl.type() == FieldType::Integer)
                        fl.set_value(v.get<int64_t>());
                    else if (fl.type() == FieldType::Float)
                        fl.set_value(v.get<double>());
                    else if (fl.type() == FieldType::Date)
                        fl.set_value(*parse_date(v.get<std::string>()));
                    else
                        fl.set_value(v.get<std::string>());
                }
                ds->post();
            }
            // The JSON key serves as both the pipeline's name and its user name, so the template
            // must refer to it by that key.
            pipelines.push_back(std::make_unique<TppDBPipeline>(TppDBPipeline{nome, nome, ds.get()}));
            rel.add_pipeline(*pipelines.back());
            conjuntos.push_back(std::move(ds));
        }
        // The page count printed is the value `print_to_pdf` returns.
        int paginas = print_to_pdf(rel, argv[3]);
        std::cout << argv[3] << ": " << paginas << " página(s)\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
