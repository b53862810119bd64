#!/usr/bin/python3
"""scripts/vendor/check-run.py, the check of every whole run (rehearsals and the runs under Wine),
on run logs written here: the complete runs pass; a run that lacks any step's success message
fails, above all when the step logged its failure in words that no list of failure words holds
(DISM that failed, no update found) and went on."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "vendor", "check-run.py")

DISM_FALTA = "O recurso do Windows .NET Framework 3.5 não está ativado."
DISM_INICIO = "Ativando o recurso do Windows .NET Framework 3.5. Esse processo pode levar alguns minutos..."
DISM_OK = "O recurso do Windows .NET Framework 3.5 foi ativado com sucesso."
DISM_ERRO = "Houve um erro ao ativar o .NET Framework 3.5. Código de erro: 740"
SEM_ATUALIZACAO = "Não foi encontrado nenhum arquivo de atualização para essa versão."
ATUALIZACAO_OK = "O arquivo de atualização foi baixado com sucesso!"
AGENDADOR_OK = "Agendador de Backup configurado com sucesso!"
SUCESSO = "Concluído com sucesso. Consulte o log para detalhes."
VERIFICACAO = "VERIFICACAO: OK | máquina | Direitos de administrador: o Trevalo roda como administrador."
VERIFICACAO_FALHA = ("VERIFICACAO: FALHA | etapa 1 – Baixar arquivo de Banco de Dados | Servidor FTP: o servidor FTP "
                     "recusou o usuário ou a senha (530).")


def servidor(net35=True):
    dism = [DISM_FALTA, DISM_INICIO, "Habilitando recurso(s)", DISM_OK] if net35 else []
    return [
        VERIFICACAO,
        "INICIO_ETAPA: Baixar arquivo de Banco de Dados",
        "Arquivo 12345.zip baixado com sucesso para C:\\Reruzire\\Dados\\12345.zip",
        "Arquivo C:\\Reruzire\\Dados\\12345.zip descompactado com sucesso.",
        "INICIO_ETAPA: Baixar arquivos de Instalação e Atualização",
        "O caminho da pasta Atualiza na rede é:\n\\\\SERVIDOR\\Atualiza",
        "STATUS: Download Instala.exe: 100%",
        "O arquivo de instalação foi baixado com sucesso!",
        ATUALIZACAO_OK,
        "INICIO_ETAPA: Instalar Servidor",
        *dism,
        "O sistema Solvena foi instalado com sucesso!",
        "INICIO_ETAPA: Atualizar Servidor",
        "O sistema Solvena foi atualizado com sucesso!",
        "INICIO_ETAPA: Configurar Servidor de Banco de Dados",
        "Servidor de Banco de Dados configurado com sucesso!",
        "INICIO_ETAPA: Configurar Atualização Solvena",
        "Utilitário Configurar Atualização no Solvena configurado com sucesso!",
        "INICIO_ETAPA: Configurar Gerenciador de Atualizações",
        "Gerenciador de Atualizações configurado com sucesso!",
        "INICIO_ETAPA: Configurar Agendador de Backup",
        AGENDADOR_OK,
        "INICIO_ETAPA: Configurar Agente de Comunicação",
        "Agente de comunicação configurado com sucesso!",
        "INICIO_ETAPA: Configurar Agente de Execução do Assistente Virtual",
        "Agente de Execução do Assistente Virtual configurado com sucesso!",
    ]


def estacao(net35=True):
    dism = [DISM_FALTA, DISM_INICIO, DISM_OK] if net35 else []
    return [VERIFICACAO, "INICIO_ETAPA: Instalar Estação", *dism, "O sistema Solvena foi instalado com sucesso!",
            "INICIO_ETAPA: Atualizar Estação", "O sistema Solvena foi atualizado com sucesso!"]


def trocar(mensagens, antiga, nova):
    assert antiga in mensagens, antiga
    return [nova if m == antiga else m for m in mensagens if nova is not None or m != antiga]


class CheckRun(unittest.TestCase):
    def rodar(self, mensagens, perfil, net35, rc=0, resultado=SUCESSO, png=b"\x89PNG\r\n\x1a\n" + bytes(16), env=None):
        with tempfile.TemporaryDirectory() as pasta:
            log = os.path.join(pasta, "Trevalo.LOG")
            with open(log, "w", encoding="utf-8", newline="") as f:
                for i, m in enumerate(mensagens):
                    f.write("2026-12-16T10:00:%02d.%06d %s\r\n" % (i % 60, i, m.replace("\n", "\r\n")))
            with open(os.path.join(pasta, "Trevalo-resultado.txt"), "w", encoding="utf-8") as f:
                f.write(resultado + "\n")
            if png is not None:
                with open(os.path.join(pasta, "Trevalo-execucao.png"), "wb") as f:
                    f.write(png)
            ambiente = {k: v for k, v in os.environ.items() if k not in ("TREVALO_PRODUCT_PASS", "TREVALO_FTP_PASS")}
            ambiente.update(env or {})
            r = subprocess.run([sys.executable, CHECK, log, str(rc), perfil, net35], env=ambiente,
                               capture_output=True, text=True)
            return r.returncode, r.stderr

    def test_complete_runs_pass(self):
        for nome, mensagens, perfil, net35 in [
            ("servidor, DISM enables .NET", servidor(), "servidor", "ativar"),
            ("servidor, .NET present", servidor(net35=False), "servidor", "presente"),
            ("estacao, DISM enables .NET", estacao(), "estacao", "ativar"),
            ("estacao, .NET present", estacao(net35=False), "estacao", "presente"),
        ]:
            with self.subTest(nome):
                rc, erro = self.rodar(mensagens, perfil, net35)
                self.assertEqual(rc, 0, erro)

    def test_a_run_without_a_success_fails(self):
        s, e = servidor(), estacao()
        for nome, mensagens, perfil, net35, motivo in [
            # Steps that log their failure and go on: no failure word of a list names these.
            ("DISM failed, the installer went on", trocar(s, DISM_OK, DISM_ERRO), "servidor", "ativar", DISM_OK),
            ("DISM failed on a workstation", trocar(e, DISM_OK, "Código de erro: 740"), "estacao", "ativar", DISM_OK),
            ("no update found", trocar(s, ATUALIZACAO_OK, SEM_ATUALIZACAO), "servidor", "ativar", ATUALIZACAO_OK),
            # A success that is simply missing, and two out of the flow's order.
            ("a step's success missing", trocar(s, AGENDADOR_OK, None), "servidor", "ativar", AGENDADOR_OK),
            ("successes out of order",
             s[:s.index(AGENDADOR_OK)] + s[s.index(AGENDADOR_OK) + 1:-1] + [AGENDADOR_OK, s[-1]],
             "servidor", "ativar", "fora de ordem"),
            ("the share's path missing", trocar(s, "O caminho da pasta Atualiza na rede é:\n\\\\SERVIDOR\\Atualiza",
                                                "A pasta Atualiza na rede"), "servidor", "ativar", "pasta Atualiza"),
            # .NET: enabled where it was to be present, or never enabled where it was missing.
            ("DISM ran on a machine with .NET", e, "estacao", "presente", "dado como ausente"),
            ("DISM never ran where .NET was missing", servidor(net35=False), "servidor", "ativar", DISM_FALTA),
            ("nine steps of ten", [m for m in s if m != "INICIO_ETAPA: Configurar Agendador de Backup"],
             "servidor", "ativar", "9 de 10 etapas"),
            # The checks before the run: there, before the first step, and none failed.
            ("no check before the run", s[1:], "servidor", "ativar", "nenhuma verificação"),
            ("a check after the first step", s[1:2] + s[:1] + s[2:], "servidor", "ativar", "depois do início"),
            ("a failed check in a run that went well", [VERIFICACAO_FALHA] + s, "servidor", "ativar", "com FALHA"),
        ]:
            with self.subTest(nome):
                rc, erro = self.rodar(mensagens, perfil, net35)
                self.assertEqual(rc, 1, erro)
                self.assertIn(motivo, erro)

    def test_what_the_run_left_beside_the_log(self):
        for nome, extra, motivo in [
            ("exit code 3", {"rc": 3}, "código de saída 3"),
            ("failed result", {"resultado": "Execução finalizada com falha: Falha durante: Instalar Servidor"}, "resultado"),
            ("no screenshot", {"png": None}, "captura de tela"),
            ("an empty screenshot", {"png": b""}, "captura de tela"),
            ("product password in the log", {"env": {"TREVALO_PRODUCT_PASS": "Instalar"}}, "senha do produto"),
            ("FTP password in the log", {"env": {"TREVALO_FTP_PASS": "Dados\\12345"}}, "senha do FTP"),
        ]:
            with self.subTest(nome):
                rc, erro = self.rodar(servidor(), "servidor", "ativar", **extra)
                self.assertEqual(rc, 1, erro)
                self.assertIn(motivo, erro)


if __name__ == "__main__":
    unittest.main(verbosity=2)
