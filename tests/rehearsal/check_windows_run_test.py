#!/usr/bin/python3
"""scripts/vendor/check-windows-run.py, the check of what a whole run of Trevalo.exe under Wine
left besides its run log, on records written here in the stand-ins' formats (the registry as
Wine's `reg export` writes it): a complete server run passes; a share of another folder or with
other permissions, a database path not typed, the database server or a tool not started or not
left running in the prefix, a registry value or a tool's setting missing or wrong fail it; a second
run passes only when it stopped at the database step and did nothing else."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "vendor",
                     "check-windows-run.py")
FERRAMENTAS = ["ServicoGerenciadorAtualizacao.exe", "ServicoAgendador.exe", "Agente_comunicacao.exe",
               "AgenteExecucaoAssistenteVirtual.exe"]
ADD = "NetShareAdd\tAtualiza\t0\tAtualizações\t0\t-1\tC:\\Reruzire\\Atualiza\t-"
SET = "NetShareSetInfo\tAtualiza\t1501\tD:(A;;GA;;;WD)"


def teclas(texto):
    return ["tecla " + c for c in texto]


PRODUTO = (["aberta Servidor Solvena - Configuração", "clique Servidor Solvena - Configuração: Button12 Localizar...",
            "aberta Localizar arquivo"] + teclas("C:\\Reruzire\\Dados\\contabil.db")
           + ["clique Localizar arquivo: Button2 Abrir", "processo dbsrv17.exe iniciado", "tecla {TAB}", "tecla shift+a"]
           + ["processo %s iniciado" % p for p in FERRAMENTAS])
PROCESSOS = ["explorer.exe", "services.exe", "dbsrv17.exe"] + [p.lower() for p in FERRAMENTAS]
COMPARTILHAMENTO = "\\\\SERVIDOR-01\\Atualiza"
LOG = ["INICIO_ETAPA: Criar e compartilhar pasta Atualiza",
       "O caminho da pasta Atualiza na rede é:\n" + COMPARTILHAMENTO]


def reg(texto):
    """A value as `reg export` writes it: backslashes and quotes escaped."""
    return '"%s"' % texto.replace("\\", "\\\\").replace('"', '\\"')


# Wine's `reg export` of HKLM\SOFTWARE\Solvena Sistemas after a server run, by its lines.
REGISTRO = ["Windows Registry Editor Version 5.00", "",
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Solvena Sistemas]", "",
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Solvena Sistemas\\Servidor Solvena]",
            '"BancoDeDados"=' + reg("C:\\Reruzire\\Dados\\contabil.db"), '"Parametros"="-ti0"', "",
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Solvena Sistemas\\Solvena Folha]",
            '"AtualizacaoPelaRede"=dword:00000001', '"LocalDaAtualizacao"=' + reg(COMPARTILHAMENTO), ""]
GERENCIADOR = "Reruzire/Utilitários/mantupd.ini"
AGENDADOR = "Reruzire/Utilitários/agendador.ini"
AGENTE = "Reruzire/Agente de Comunicação com o Solvena Atendimento/Agente_comunicacao.ini"
ASSISTENTE = "Reruzire/Agente de Execução do Assistente Virtual/AgenteExecucaoAssistenteVirtual.ini"
# What the tools' models save, as a server run leaves it.
INIS = {
    GERENCIADOR: ["[Atualizacao]", "Automatica=1", "Frequencia=Diariamente", "SomenteEntreHorarios=1", "HoraInicial=08",
                  "HoraFinal=18", "AvisarEstacoes=0", "Pasta=C:\\Reruzire\\Atualiza"],
    AGENDADOR: ["Banco=Solvena", "AgendamentosAtivos=1", "[Completo]", "Ativo=1", "Tipo=Completo", "Horario=",
                "Destino=Pasta local", "PastaDeTrabalho=C:/Reruzire/Backup", "Compactacao=Máxima",
                "PastaDeDestino=C:/Reruzire/Backup/Completo", "Retencao=7 dias", "[Modificações]", "Ativo=1",
                "Tipo=Diferencial", "Horario=1200", "Destino=Nenhum", "PastaDeTrabalho=", "Compactacao=Nenhuma",
                "PastaDeDestino=", "Retencao=1 dia"],
    AGENTE: ["Modo=Automático", "IniciarComWindows=1",
             "Pasta=C:\\Reruzire\\Agente de Comunicação com o Solvena Atendimento", "ComoServico=1"],
    ASSISTENTE: ["Ambiente=Produção", "Servico=Iniciado", "ConexaoTestada=1"],
}


class CheckWindowsRun(unittest.TestCase):
    def servidor(self, compartilhamentos=(ADD, SET), produto=PRODUTO, processos=PROCESSOS, log=LOG,
                 registro=REGISTRO, inis=INIS):
        with tempfile.TemporaryDirectory() as pasta:
            for nome, linhas in (("compartilhamentos.txt", compartilhamentos), ("produto.txt", produto),
                                 ("Trevalo.LOG", ["2026-12-16T10:00:%02d.000 %s" % (i, m) for i, m in enumerate(log)])):
                if linhas is not None:
                    with open(os.path.join(pasta, nome), "w", encoding="utf-8", newline="") as f:
                        f.write("".join(l + "\r\n" for l in linhas))
            lista = os.path.join(pasta, "processos.txt")
            with open(lista, "w", encoding="utf-8") as f:
                f.write("".join(p + "\n" for p in processos))
            exportado = os.path.join(pasta, "registro.reg")
            if registro is not None:
                with open(exportado, "w", encoding="utf-16", newline="") as f:
                    f.write("".join(l + "\r\n" for l in registro))
            drive_c = os.path.join(pasta, "drive_c")
            for relativo, linhas in inis.items():
                if linhas is not None:
                    os.makedirs(os.path.dirname(os.path.join(drive_c, relativo)), exist_ok=True)
                    with open(os.path.join(drive_c, relativo), "w", encoding="utf-8", newline="") as f:
                        f.write("".join(l + "\n" for l in linhas))
            r = subprocess.run([sys.executable, CHECK, "servidor", pasta, os.path.join(pasta, "compartilhamentos.txt"),
                                lista, drive_c, exportado], capture_output=True, text=True)
            return r.returncode, r.stderr

    def manter(self, rc=3, etapas=("Baixar arquivo de Banco de Dados",), recusa=True,
               resultado="Execução finalizada com falha: Falha durante: Baixar arquivo de Banco de Dados",
               produto=(), compartilhamentos=(ADD, SET), antes=2):
        with tempfile.TemporaryDirectory() as pasta:
            msgs = ["INICIO_ETAPA: " + e for e in etapas]
            if recusa:
                msgs.append("Não foi possível baixar/descompactar o arquivo do Banco de Dados. O diretório "
                            "C:\\Reruzire\\Dados já existe e não está vazio. Por favor, avalie seu conteúdo.")
            with open(os.path.join(pasta, "Trevalo.LOG"), "w", encoding="utf-8", newline="") as f:
                f.write("".join("2026-12-16T10:00:%02d %s\r\n" % (i, m) for i, m in enumerate(msgs)))
            with open(os.path.join(pasta, "Trevalo-resultado.txt"), "w", encoding="utf-8") as f:
                f.write(resultado + "\n")
            with open(os.path.join(pasta, "produto.txt"), "w", encoding="utf-8") as f:
                f.write("".join(l + "\n" for l in produto))
            with open(os.path.join(pasta, "compartilhamentos.txt"), "w", encoding="utf-8") as f:
                f.write("".join(l + "\n" for l in compartilhamentos))
            r = subprocess.run([sys.executable, CHECK, "manter", pasta, os.path.join(pasta, "compartilhamentos.txt"), str(rc),
                                str(antes)], capture_output=True,
                               text=True)
            return r.returncode, r.stderr

    def test_a_complete_server_run_passes(self):
        rc, erro = self.servidor()
        self.assertEqual(rc, 0, erro)

    def test_a_server_run_that_left_less_fails(self):
        sem = lambda lista, item: [l for l in lista if l != item]
        casos = [
            ("no share at all", {"compartilhamentos": None}, "compartilhamentos.txt ausente"),
            ("share of another folder", {"compartilhamentos": (ADD.replace("Reruzire\\Atualiza", "Reruzire"), SET)},
             "não de C:\\Reruzire\\Atualiza"),
            ("share with a password", {"compartilhamentos": (ADD[:-1] + "*", SET)}, "com senha"),
            ("permissions never set", {"compartilhamentos": (ADD,)}, "permissões"),
            ("read-only for Everyone", {"compartilhamentos": (ADD, SET.replace("GA", "GR"))}, "permissões"),
            ("full control for another", {"compartilhamentos": (ADD, SET.replace("WD", "BA"))}, "permissões"),
            ("path pasted, not typed", {"produto": [l for l in PRODUTO if not l.startswith("tecla ")]},
             "digitado tecla a tecla"),
            ("path typed wrong", {"produto": [l.replace("tecla d", "tecla D") for l in PRODUTO]}, "digitado"),
            ("a tool never started", {"produto": sem(PRODUTO, "processo ServicoAgendador.exe iniciado")},
             "ServicoAgendador.exe não foi iniciado"),
            ("a tool not left running", {"processos": sem(PROCESSOS, "agente_comunicacao.exe")},
             "Agente_comunicacao.exe não ficou em execução"),
            ("the database server never started", {"produto": sem(PRODUTO, "processo dbsrv17.exe iniciado")},
             "dbsrv17.exe não foi iniciado"),
            ("the database server not left running", {"processos": sem(PROCESSOS, "dbsrv17.exe")},
             "dbsrv17.exe não ficou em execução"),
        ]
        for nome, args, motivo in casos:
            with self.subTest(nome):
                rc, erro = self.servidor(**args)
                self.assertEqual(rc, 1, erro)
                self.assertIn(motivo, erro)

    def test_a_server_run_whose_programs_saved_less_fails(self):
        sem = lambda lista, item: [l for l in lista if l != item]
        trocado = lambda lista, de, para: [para if l == de else l for l in lista]
        ini = lambda relativo, linhas: {"inis": {**INIS, relativo: linhas}}
        casos = [
            ("no registry exported", {"registro": None}, "registro do produto não foi exportado"),
            ("the database server's key never written",
             {"registro": [l for l in REGISTRO if "Servidor Solvena" not in l and not l.startswith(('"Banco', '"Param'))]},
             "Servidor Solvena\\BancoDeDados"),
            ("another database", {"registro": trocado(REGISTRO, '"BancoDeDados"=' + reg("C:\\Reruzire\\Dados\\contabil.db"),
                                                      '"BancoDeDados"=' + reg("C:\\Reruzire\\Dados\\outro.db"))},
             "Servidor Solvena\\BancoDeDados"),
            ("the server's parameters not applied", {"registro": sem(REGISTRO, '"Parametros"="-ti0"')},
             "Servidor Solvena\\Parametros"),
            ("update through the network left off",
             {"registro": trocado(REGISTRO, '"AtualizacaoPelaRede"=dword:00000001', '"AtualizacaoPelaRede"=dword:00000000')},
             "Solvena Folha\\AtualizacaoPelaRede"),
            ("the flag saved as text", {"registro": trocado(REGISTRO, '"AtualizacaoPelaRede"=dword:00000001',
                                                            '"AtualizacaoPelaRede"="1"')},
             "Solvena Folha\\AtualizacaoPelaRede"),
            ("the update place of another host",
             {"registro": trocado(REGISTRO, '"LocalDaAtualizacao"=' + reg(COMPARTILHAMENTO),
                                  '"LocalDaAtualizacao"=' + reg("\\\\OUTRO\\Atualiza"))},
             "Solvena Folha\\LocalDaAtualizacao"),
            ("the log without the share's path", {"log": LOG[:1]}, "caminho da pasta Atualiza"),
            ("the update manager saved nothing", ini(GERENCIADOR, None), "mantupd.ini ausente"),
            ("the update manager's hours", ini(GERENCIADOR, trocado(INIS[GERENCIADOR], "HoraFinal=18", "HoraFinal=")),
             "HoraFinal"),
            ("the update manager's folder", ini(GERENCIADOR, sem(INIS[GERENCIADOR], "Pasta=C:\\Reruzire\\Atualiza")),
             "Pasta"),
            ("the backup scheduler saved nothing", ini(AGENDADOR, None), "agendador.ini ausente"),
            ("the full backup's destination", ini(AGENDADOR, trocado(INIS[AGENDADOR], "PastaDeDestino=C:/Reruzire/Backup/Completo",
                                                                     "PastaDeDestino=")), "[Completo] PastaDeDestino"),
            ("the second schedule missing", ini(AGENDADOR, INIS[AGENDADOR][:INIS[AGENDADOR].index("[Modificações]")]),
             "[Modificações] Tipo"),
            ("schedules left inactive", ini(AGENDADOR, trocado(INIS[AGENDADOR], "AgendamentosAtivos=1", "AgendamentosAtivos=0")),
             "AgendamentosAtivos"),
            ("the communication agent saved nothing", ini(AGENTE, None), "Agente_comunicacao.ini ausente"),
            ("the agent not as a service", ini(AGENTE, trocado(INIS[AGENTE], "ComoServico=1", "ComoServico=0")),
             "ComoServico"),
            ("the virtual assistant saved nothing", ini(ASSISTENTE, None), "AgenteExecucaoAssistenteVirtual.ini ausente"),
            ("the assistant's service only installed",
             ini(ASSISTENTE, trocado(INIS[ASSISTENTE], "Servico=Iniciado", "Servico=Instalado")), "Servico"),
        ]
        for nome, args, motivo in casos:
            with self.subTest(nome):
                rc, erro = self.servidor(**args)
                self.assertEqual(rc, 1, erro)
                self.assertIn(motivo, erro)

    def test_a_second_run_passes_only_when_it_stopped_at_the_database(self):
        rc, erro = self.manter()
        self.assertEqual(rc, 0, erro)
        for nome, args, motivo in [
            ("it succeeded", {"rc": 0}, "terminou com 0"),
            ("it went on to the next step",
             {"etapas": ("Baixar arquivo de Banco de Dados", "Baixar arquivos de Instalação e Atualização")}, "etapas"),
            ("it failed for another reason", {"recusa": False}, "não recusou"),
            ("another result line", {"resultado": "Execução finalizada com falha: Falha durante: Instalar Servidor"},
             "resultado"),
            ("a program of the product opened", {"produto": ["aberta Instalação - Solvena"]}, "abertos"),
            ("it made the share again", {"compartilhamentos": (ADD, SET, ADD)}, "compartilhamento"),
        ]:
            with self.subTest(nome):
                rc, erro = self.manter(**args)
                self.assertEqual(rc, 1, erro)
                self.assertIn(motivo, erro)


if __name__ == "__main__":
    unittest.main(verbosity=2)
