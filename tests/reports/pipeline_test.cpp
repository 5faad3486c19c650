// A data pipeline's field list, rebuilt from the dataset behind it.
#include <gtest/gtest.h>

#include "data/u_Classe_Base.hpp"
#include "reports/relatorio.hpp"

namespace ondaria {
namespace {

std::vector<std::string> nomes(const TppDBPipeline& p) {
    std::vector<std::string> r;
    for (const auto& f : p.Fields) r.push_back(f.FieldName);
    return r;
}

TEST(AddFields_DBPipeline, ListaRefeitaDoDataset) {
    TUniClientDataSet ds("cdsItens");
    ds.create_dataset({{"CD_ITEM", FieldType::Integer}, {"NOME", FieldType::String, 60}, {"VALOR", FieldType::Float}});
    ds["NOME"].display_label = "Exame";
    TClasse_Base::AddDisplayFormat(ds, "VALOR", "#,0.00", false);
    TppDBPipeline pipe{"ppItens", "Itens", &ds, {{.FieldName = "ANTIGO"}}};

    TClasse_Base::AddFields_DBPipeline(pipe);
    EXPECT_EQ(nomes(pipe), (std::vector<std::string>{"CD_ITEM", "NOME", "VALOR"}));  // the stale entry is gone
    EXPECT_EQ(pipe.Fields[0].FieldAlias, "CD_ITEM");
    EXPECT_EQ(pipe.Fields[1].FieldAlias, "Exame");
    EXPECT_EQ(pipe.Fields[1].DataType, FieldType::String);
    EXPECT_EQ(pipe.Fields[1].FieldLength, 60);
    EXPECT_EQ(pipe.Fields[2].DisplayFormat, "#,0.00");

    // The dataset reopened with other columns: the list follows it, calculated fields included.
    ds.clear_definitions();
    ds.create_dataset({{"NR_REQUI", FieldType::String, 11}});
    TClasse_Base::AddFieldsCalculated(ds, "IDADE", 3, 0);
    TClasse_Base::AddFields_DBPipeline(pipe);
    EXPECT_EQ(nomes(pipe), (std::vector<std::string>{"NR_REQUI", "IDADE"}));

    TppDBPipeline sem{"ppVazio", "Vazio", nullptr, {{.FieldName = "X"}}};
    TClasse_Base::AddFields_DBPipeline(sem);
    EXPECT_TRUE(sem.Fields.empty());
}

}  // namespace
}  // namespace ondaria
