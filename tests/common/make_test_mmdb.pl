#!/usr/bin/perl
# Writes a small MaxMind-format database for the tests: the documentation
# networks mapped to made-up countries (user-assigned codes) and networks.
#   make_test_mmdb.pl OUTPUT country|city|asn|other [4|6]
use strict;
use warnings;
use MaxMind::DB::Writer::Tree;

my ($output, $kind, $ip_version) = @ARGV;
die "usage: $0 OUTPUT country|city|asn|other [4|6]\n" unless $output && $kind;
$ip_version //= 6;

my %types = (country => 'Test-Country', city => 'Test-City', asn => 'Test-ASN', other => 'Test-Connection-Type');
die "unknown kind $kind\n" unless $types{$kind};

sub country {
    my ($code, $name) = @_;
    return { iso_code => $code, names => { en => $name } };
}

my @countries = (
    ['192.0.2.0/24',      { country => country('XA', 'Atlantis') }],
    ['198.51.100.0/25',   { country => country('XB', 'Lemuria') }],
    # An anycast network: registered in a country, located in none.
    ['198.51.100.128/25', { registered_country => country('XD', 'Hy-Brasil') }],
    ['203.0.113.0/24',    { country => country('XC', 'Mu') }],
    ['2001:db8::/33',     { country => country('XA', 'Atlantis') }],
    ['2001:db8:8000::/33', { country => country('XC', 'Mu') }],
);
my @networks = (
    ['192.0.2.0/24',    { autonomous_system_number => 64500, autonomous_system_organization => 'Example Transit' }],
    ['198.51.100.0/24', { autonomous_system_number => 64501, autonomous_system_organization => 'Sample Hosting' }],
    ['2001:db8::/32',   { autonomous_system_number => 64502, autonomous_system_organization => 'Doc Six Networks' }],
);
my @other = (['192.0.2.0/24', { connection_type => 'Cable/DSL' }]);

my %records = (country => \@countries, city => \@countries, asn => \@networks, other => \@other);
my %key_types = (
    country => 'map', registered_country => 'map', names => 'map', en => 'utf8_string', iso_code => 'utf8_string',
    autonomous_system_number => 'uint32', autonomous_system_organization => 'utf8_string',
    connection_type => 'utf8_string', city => 'map',
);

my $tree = MaxMind::DB::Writer::Tree->new(
    ip_version => $ip_version,
    record_size => 24,
    database_type => $types{$kind},
    languages => ['en'],
    description => { en => 'Firewall Log Viewer test database' },
    remove_reserved_networks => 0,
    alias_ipv6_to_ipv4 => ($ip_version == 6 ? 1 : 0),
    map_key_type_callback => sub { $key_types{ $_[0] } },
);
for my $record (@{ $records{$kind} }) {
    my ($network, $data) = @$record;
    next if $ip_version == 4 && $network =~ /:/;
    $tree->insert_network($network, $data);
}
open my $fh, '>:raw', $output or die "cannot write $output: $!\n";
$tree->write_tree($fh);
close $fh or die "cannot write $output: $!\n";
